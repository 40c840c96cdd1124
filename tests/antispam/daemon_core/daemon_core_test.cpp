// The real core with the real daemon: tolvane.exe loads skorvel.dll from
// DAEMON.INI and calls it for every job it routes. Jobs are put straight
// into the queue (control and data file), so each carries the flags and
// envelope sender a protocol module would have given it. A second global
// daemon of the tests, listed after skorvel.dll, keeps a copy of each data
// file as the next stage gets it (delivery writes line ends of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "antispam/config/config_ids.h"
#include "antispam/database/sqlite_wrapper.h"
#include "tests/antispam/support/config_driver.h"
#include "tests/engine/core_program/core_program.h"

namespace {

std::string program_folder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of('\\'));
}

using testsupport::file_names;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A job of the core queue ("MG…") with one recipient, due at once or at
// the local time given as yymmddhhmmss. A running core takes only the jobs
// it found at its start.
void queue_job(const std::string& queue, const std::string& stem, const std::string& sender, unsigned flags,
               const std::string& recipient, const std::string& data, const std::string& due = "000101000000") {
    testsupport::write_file(queue + "\\" + stem + ".QCF",
                            "ST: R " + due + " 00 000001 000000 000000\r\nFR: " + sender + "\r\nDF: " + stem +
                                ".QDF\r\nFL: " + std::to_string(flags) + "\r\nOS: 260101000000\r\nBA: " + recipient +
                                "\r\nES: R 000101000000\r\nRI: 000.000.000.000 000.000.000.000 000.000.000.000 "
                                "000.000.000.000\r\nDI: --------.---\r\nEA:\r\n");
    testsupport::write_file(queue + "\\" + stem + ".QDF", data);
}

struct skorvel_install {
    core_install core;
    std::string mail = core.base.file("MAIL");
    std::string log = core.base.file("skorvel.log");

    skorvel_install() {
        const testsupport::ScratchDir& base = core.base;
        EXPECT_TRUE(CopyFileA((program_folder() + "\\skorvel.dll").c_str(), base.file("skorvel.dll").c_str(), FALSE));
        EXPECT_TRUE(CopyFileA(TEST_MODULE_DIR "\\CAPTURE_DAEMON.DLL", base.file("CAPTURE_DAEMON.DLL").c_str(), FALSE));
        CreateDirectoryA(mail.c_str(), nullptr);
        std::string users;
        for (const char* user : {"info", "bob", "spam", "nospam", "trap"}) {
            CreateDirectoryA((mail + "\\" + user).c_str(), nullptr);
            users += std::string("U;") + user + ";" + user + "\n";
        }
        testsupport::write_file(mail + "\\ZEPHML.USR", users);
        CreateDirectoryA(base.file("SKDATA").c_str(), nullptr);
        testsupport::write_file(base.file("DAEMON.INI"),
                                "[GLOBAL DAEMONS]\r\nskorvel = skorvel.dll\r\ncapture = CAPTURE_DAEMON.DLL\r\n");
        write_settings(log);
        testsupport::write_file(base.file("TOLVANE.INI"),
                                "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() +
                                    "\r\nNEWMAIL_PATH: " + mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 2\r\nLOGFILE: " +
                                    base.file("JOBS.LOG") + "\r\n\r\n[Domains]\r\n*: test.example\r\n");
    }

    void write_settings(const std::string& logFile, const std::string& dataDir = "SKDATA") {
        testsupport::write_file(core.base.file("skorvel.ini"),
                                "[skorvel]\r\nEnabled=1\r\nDebug=1\r\nLogFile=" + logFile + "\r\nSubject=SPAM\r\n"
                                "HoneyPot=trap@test.example\r\nbayDataDir=" + core.base.file(dataDir) + "\\\r\n");
    }

    // How often the token database of the data folder holds the word, as
    // committed (what any other program, or the core after a crash, sees).
    int64_t trained(const std::string& dataDir, const std::string& word) {
        skorvel::TSQLiteDatabase db(core.base.file(dataDir + "\\words4.db3"));
        db.SetBusyWait(10000);
        db.AddTextParam(":w", word);
        return db.QueryInteger("SELECT count(*) FROM words WHERE word=:w");
    }

    void start(core_process& process) {
        ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + core.base.path() + "\""));
    }
    // Jobs of the core queue; mail for outside waits in the outgoing queue
    // ("MO…"), since no module sends it.
    void wait_until_queue_empty() {
        for (int i = 0; i < 300 && !file_names(core.queue() + "\\MG*.QCF").empty(); ++i) Sleep(100);
        EXPECT_TRUE(file_names(core.queue() + "\\MG*.QCF").empty()) << testsupport::read_file(log);
    }
    void stop(core_process& process) {
        EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
        EXPECT_EQ(process.wait(30000), 0);
    }
    // Runs the core until every queued job is gone, then stops it.
    void run_until_queue_empty() {
        core_process process;
        start(process);
        wait_until_queue_empty();
        stop(process);
    }

    // The job's data file as the stage after the daemon got it.
    std::string captured(const std::string& stem) {
        return testsupport::read_file(core.base.file("CAPTURED\\" + stem + ".QDF"));
    }

    // The delivered message in the user's mailbox that holds the text.
    std::string delivered(const std::string& user, const std::string& text) {
        for (const std::string& name : file_names(mail + "\\" + user + "\\*.CNM")) {
            std::string content = testsupport::read_file(mail + "\\" + user + "\\" + name);
            if (contains(content, text)) return content;
        }
        return "";
    }
};

const std::string kOutsideReceived = "Received: from mx.far.example (203.0.113.9) by test.example\r\n";
const std::string kLocalReceived = "Received: from desk (127.0.0.1) by test.example\r\n";

TEST(SkorvelInCore, CorrectionsThenInternetMailMarkedAndNoFilterUntouched) {
    skorvel_install s;
    const std::string queue = s.core.queue();

    // First run: two corrections. From a local sender it is stored and the
    // job deleted; from outside it is refused and nothing is stored.
    queue_job(queue, "MGCORRIN", "bob@test.example", 0, "spam@test.example",
              kLocalReceived + "From: bob@test.example\r\nSubject: cheap pills\r\n\r\nbuy cheap pills now\r\n");
    queue_job(queue, "MGCORROU", "eve@far.example", 0, "nospam@test.example",
              kOutsideReceived + "From: eve@far.example\r\nSubject: trust me\r\n\r\nplease whitelist me\r\n");
    s.run_until_queue_empty();
    std::string log = testsupport::read_file(s.log);
    std::vector<std::string> requests = file_names(s.mail + "\\spam\\*.CNM");
    ASSERT_EQ(requests.size(), 1u) << log;
    EXPECT_EQ(requests[0].size(), 12u);  // eight letters, ".CNM"
    EXPECT_TRUE(contains(testsupport::read_file(s.mail + "\\spam\\" + requests[0]), "buy cheap pills now\r\n"));
    EXPECT_TRUE(file_names(s.mail + "\\nospam\\*.CNM").empty()) << "an outside correction is never stored";
    EXPECT_TRUE(contains(log, "Correction request saved as: ")) << log;
    EXPECT_TRUE(contains(log, "Correction from non-local sender!")) << log;

    // Second run: an Internet message, one to the honeypot, and a job the
    // core marked as never to be filtered.
    const std::string inet = kOutsideReceived +
                             "From: ann@far.example\r\nTo: info@test.example\r\nSubject: hello\r\n"
                             "Return-Receipt-To: ann@far.example\r\n\r\nlunch on friday\r\n";
    const std::string body_with_nul = std::string("a NUL \0 in the middle\r\n", 24);
    queue_job(queue, "MGINET", "ann@far.example", 0, "info@test.example", inet + body_with_nul);
    const std::string trap = kOutsideReceived +
                             "From: spammer@far.example\r\nSubject: offer\r\nReturn-Receipt-To: x@far.example\r\n"
                             "X-Confirm-Reading-To: y@far.example\r\n\t continued\r\n\r\nbig offer\r\n";
    queue_job(queue, "MGTRAP", "spammer@far.example", 0, "trap@test.example", trap);
    const std::string untouched = kOutsideReceived + "From: ann@far.example\r\nSubject: as is\r\n\r\nkeep me\r\n";
    queue_job(queue, "MGNOFILT", "ann@far.example", 0x100, "info@test.example", untouched);
    s.run_until_queue_empty();
    log = testsupport::read_file(s.log);

    EXPECT_TRUE(file_names(s.mail + "\\spam\\*.CNM").empty()) << "the waiting correction was learnt and removed\n" << log;
    EXPECT_TRUE(contains(log, "corrections to SPAM")) << log;
    EXPECT_TRUE(contains(log, "Rounds: ") || contains(log, "Not needed!")) << log;

    std::string marked = s.delivered("info", "lunch on friday");
    ASSERT_FALSE(marked.empty()) << log;
    // Delivery puts the core's own lines in front; the daemon's lines head
    // the message the daemon was given.
    marked = marked.substr(std::min(marked.size(), marked.find("X-SKORVEL")));
    EXPECT_EQ(marked.rfind("X-SKORVEL: Passed through antiSPAM test by Skorvel 1.0.0 on test.example (", 0), 0u)
        << marked;
    std::size_t second = marked.find("\r\n") + 2;
    EXPECT_EQ(marked.compare(second, 25, "X-SKORVEL: probability - "), 0) << marked;
    EXPECT_TRUE(contains(marked, "%\r\n" + kOutsideReceived)) << marked;
    EXPECT_TRUE(contains(marked, "Subject: hello\r\n")) << "no tag on a message that is not spam";
    EXPECT_TRUE(contains(marked, "\r\n\r\nlunch on friday\r\n" + body_with_nul)) << "the body passes whole";

    std::string spam = s.delivered("trap", "big offer");
    ASSERT_FALSE(spam.empty()) << log;
    spam = spam.substr(std::min(spam.size(), spam.find("X-SKORVEL")));
    EXPECT_EQ(spam.rfind("X-SKORVEL: Passed through antiSPAM test by ", 0), 0u) << spam;
    std::size_t at = spam.find("\r\n") + 2;
    const std::string expected_head = "X-SKORVEL: probability - 100.0%\r\nX-SKORVEL: SPAM detected!\r\n" +
                                      kOutsideReceived + "From: spammer@far.example\r\nSubject: [SPAM] offer\r\n\r\n";
    EXPECT_EQ(spam.substr(at, expected_head.size()), expected_head) << "both read receipts go\n" << spam;
    EXPECT_TRUE(contains(log, "match HoneyPot!")) << log;

    std::string plain = s.delivered("info", "keep me");
    EXPECT_TRUE(contains(plain, untouched)) << plain;
    EXPECT_FALSE(contains(plain, "X-SKORVEL")) << plain;
    EXPECT_TRUE(contains(log, "JF_NOFILTER")) << log;

    // Both verdicts are in the statistics once the core closed the daemon
    // down, however soon after each other they came.
    const std::string totals = testsupport::read_file(s.core.base.file("SKDATA\\spamstat.txt"));
    EXPECT_TRUE(contains(totals, "\r\nspam=1\r\nnospam=1\r\n")) << totals;
}

// An outside sender's correction is refused whatever the receiving module's
// Received line looks like, and whatever else the sender writes into the
// header; only the core's local flag or a local peer in the module's own
// Received line lets a correction in. Nothing refused is stored or learnt,
// so the outside sender's next message is judged, not white-listed.
TEST(SkorvelInCore, CorrectionsNeedALocalOriginTheCoreKnows) {
    skorvel_install s;
    const std::string queue = s.core.queue();
    struct correction_case {
        const char* stem;
        const char* sender;
        unsigned flags;
        const char* recipient;
        std::string head;
        bool stored;
    } cases[] = {
        {"MGOUTBRK", "eve@far.example", 0, "nospam@test.example",
         "Received: from mx.far.example (mx.far.example [203.0.113.9]) by test.example\r\n", false},
        {"MGOUTNON", "eve@far.example", 0, "nospam@test.example", "", false},
        {"MGOUTNAM", "eve@far.example", 0, "nospam@test.example",
         "Received: from mx.far.example (mx.far.example) by test.example\r\n", false},
        {"MGOUTLST", "eve@far.example", 0, "nospam@test.example",
         "X-Listname: friends\r\nReceived: from desk (127.0.0.1) by test.example\r\n", false},
        {"MGLOCBRK", "bob@test.example", 0, "spam@test.example",
         "Received: from desk (desk.test.example [127.0.0.1]) by test.example\r\n", true},
        {"MGLOCFLG", "bob@test.example", 0x800, "spam@test.example", "", true},
    };
    for (const correction_case& c : cases)
        queue_job(queue, c.stem, c.sender, c.flags, c.recipient,
                  c.head + "From: " + c.sender + "\r\nSubject: correct me\r\n\r\nrequest " + c.stem + "\r\n");
    s.run_until_queue_empty();
    std::string log = testsupport::read_file(s.log);

    std::string stored;
    for (const char* box : {"spam", "nospam"})
        for (const std::string& name : file_names(s.mail + "\\" + box + "\\*.CNM"))
            stored += testsupport::read_file(s.mail + "\\" + box + "\\" + name);
    for (const correction_case& c : cases)
        EXPECT_EQ(contains(stored, std::string("request ") + c.stem), c.stored) << c.stem << "\n" << log;
    std::size_t refusals = 0;
    for (std::size_t at = log.find("Correction from non-local sender!"); at != std::string::npos;
         at = log.find("Correction from non-local sender!", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 4u) << log;

    // The outside sender's next message, received in the common
    // "(name [address])" form: judged by the filter, not white-listed.
    queue_job(queue, "MGEVE", "eve@far.example", 0, "info@test.example",
              "Received: from mx.far.example (mx.far.example [203.0.113.9]) by test.example\r\n"
              "From: eve@far.example\r\nSubject: trust me\r\n\r\nplease believe me\r\n");
    s.run_until_queue_empty();
    log = testsupport::read_file(s.log);
    const std::string eve = s.captured("MGEVE");
    EXPECT_EQ(eve.rfind("X-SKORVEL: Passed through antiSPAM test by ", 0), 0u) << eve << log;
    EXPECT_FALSE(contains(eve, "Whitelisted")) << eve;
    EXPECT_FALSE(contains(log, "is on WH...")) << log;
    EXPECT_TRUE(contains(log, "IP: 203.0.113.9")) << log;
}

// The rewritten data file keeps every byte the daemon did not add or
// change: line breaks of every kind, a header that a reader might end
// early, NUL bytes. A spam message only gains its lines on top, the
// subject tag and loses its read-receipt request.
TEST(SkorvelInCore, RewriteKeepsEveryByteItDoesNotChange) {
    skorvel_install s;
    const std::string head_before_subject =
        kOutsideReceived + "From: spammer@far.example\n";
    const std::string after_receipt = "X-Mark: lf-cr\n\rContent-Type: text/plain\r\n\r\nbody one\rbody two\n\r"
                                      "body three\r\r" + std::string("\0 nul\r\n", 7);
    const std::string message = head_before_subject + "Subject: offer\r" +
                                "Return-Receipt-To: x@far.example\r\r\n\tcontinued\n" + after_receipt;
    queue_job(s.core.queue(), "MGBYTES", "spammer@far.example", 0, "trap@test.example", message);
    const std::string plain = kOutsideReceived + "From: ann@far.example\rSubject: hello\r\r\nX-A: 1\n\r"
                                                 "Content-Type: text/html\r\n\r\n<p>lunch\rat\n\rnoon</p>\n";
    queue_job(s.core.queue(), "MGPLAIN", "ann@far.example", 0, "info@test.example", plain);
    s.run_until_queue_empty();

    const std::string spam = s.captured("MGBYTES");
    std::size_t at = 0;
    for (int line = 0; line < 3 && at != std::string::npos; ++line) at = spam.find("\r\n", at) + 2;
    ASSERT_EQ(spam.rfind("X-SKORVEL: Passed through", 0), 0u) << spam;
    EXPECT_EQ(spam.substr(0, at).find("X-SKORVEL: SPAM detected!\r\n"), at - 27) << spam;
    EXPECT_EQ(spam.substr(at), head_before_subject + "Subject: [SPAM] offer\r" + after_receipt);

    const std::string judged = s.captured("MGPLAIN");
    at = judged.find("\r\n", judged.find("X-SKORVEL: probability")) + 2;
    EXPECT_EQ(judged.rfind("X-SKORVEL: Passed through", 0), 0u) << judged;
    EXPECT_EQ(judged.substr(at), plain);
}

// White status, a "verp." sender and the settings file, each as the core
// meets them: the white list hears only the envelope sender the core
// received, a "verp." envelope sender from outside is Internet mail, and a
// changed settings file counts from the next job of the same core run.
TEST(SkorvelInCore, WhiteOnlyForTheEnvelopeVerpNotLocalSettingsReread) {
    skorvel_install s;
    const std::string queue = s.core.queue();
    // A local user writes outside: the recipient joins the white list.
    queue_job(queue, "MGFRIEND", "bob@test.example", 0x800, "friend@far.example",
              "From: bob@test.example\r\nSubject: hi\r\n\r\nsee you\r\n");
    s.run_until_queue_empty();
    ASSERT_TRUE(contains(testsupport::read_file(s.log), "WH+: friend@far.example"))
        << testsupport::read_file(s.log);

    core_process process;
    s.start(process);
    queue_job(queue, "MGSPOOF", "spammer@far.example", 0, "info@test.example",
              kOutsideReceived + "From: friend@far.example\r\nSender: friend@far.example\r\n"
                                 "Subject: it is me\r\n\r\nreally\r\n");
    queue_job(queue, "MGFRIEN2", "friend@far.example", 0, "info@test.example",
              kOutsideReceived + "From: friend@far.example\r\nSubject: me again\r\n\r\nhello\r\n");
    queue_job(queue, "MGVERP", "verp.bounce@far.example", 0, "info@test.example",
              kOutsideReceived + "From: mailer@far.example\r\nSubject: returned\r\n\r\nbounce\r\n");
    s.wait_until_queue_empty();
    // The running core takes new mail from submission files; a local user
    // writing outside is logged, in the log the settings name by then.
    const std::string second_log = s.core.base.file("second.log");
    s.write_settings(second_log);
    testsupport::write_file(queue + "\\LATER.101", "$$ bob@test.example\r\nT pal@far.example\r\n\r\n"
                                                    "From: bob@test.example\r\nSubject: later\r\n\r\nhi\r\n");
    for (int i = 0; i < 300 && !contains(testsupport::read_file(second_log), "WH+: pal@far.example"); ++i) Sleep(100);
    s.stop(process);
    const std::string log = testsupport::read_file(s.log);

    const std::string spoof = s.captured("MGSPOOF");
    EXPECT_EQ(spoof.rfind("X-SKORVEL: Passed through", 0), 0u) << spoof;
    EXPECT_FALSE(contains(spoof, "X-SKORVEL: Whitelisted")) << spoof;
    EXPECT_TRUE(contains(s.captured("MGFRIEN2"), "X-SKORVEL: Whitelisted\r\n")) << s.captured("MGFRIEN2") << log;
    const std::string verp = s.captured("MGVERP");
    EXPECT_EQ(verp.rfind("X-SKORVEL: Passed through", 0), 0u) << verp << log;
    EXPECT_TRUE(contains(testsupport::read_file(second_log), "WH+: pal@far.example")) << log;
}

// The training of many jobs is committed as one batch; what a crash of
// the core can lose is bounded by the batch's age: once no job came for a
// while, a core killed without closing down has lost no training.
TEST(SkorvelInCore, CrashAfterAQuietSpellLosesNoTraining) {
    skorvel_install s;
    const std::string queue = s.core.queue();
    const char* words[] = {"quillwort", "brambleford", "thistledown"};
    for (int k = 0; k < 3; ++k)
        queue_job(queue, "MGCRASH" + std::to_string(k), "ann@far.example", 0, "info@test.example",
                  kOutsideReceived + "From: ann@far.example\r\nSubject: note " + std::to_string(k) +
                      "\r\n\r\nthe " + words[k] + " report\r\n");
    core_process process;
    s.start(process);
    s.wait_until_queue_empty();
    Sleep(3000);  // several times the batch's age
    ASSERT_TRUE(TerminateProcess(process.info.hProcess, 9));
    EXPECT_EQ(process.wait(30000), 9);
    for (const char* word : words) EXPECT_EQ(s.trained("SKDATA", word), 1) << word << testsupport::read_file(s.log);
}

// A data folder changed in the settings file takes effect at the next job
// of the same core run: that job trains the new database, and what the jobs
// before it trained stays in the old one.
TEST(SkorvelInCore, NewDataFolderTakesEffectAtTheNextJob) {
    skorvel_install s;
    const std::string queue = s.core.queue();
    CreateDirectoryA(s.core.base.file("SKDATA2").c_str(), nullptr);
    queue_job(queue, "MGBEFORE", "ann@far.example", 0, "info@test.example",
              kOutsideReceived + "From: ann@far.example\r\nSubject: one\r\n\r\nthe marigold report\r\n");
    // Due once the settings below were changed.
    SYSTEMTIME later;
    GetLocalTime(&later);
    FILETIME t;
    SystemTimeToFileTime(&later, &t);
    ULARGE_INTEGER at{{t.dwLowDateTime, t.dwHighDateTime}};
    at.QuadPart += 20ull * 10000000;
    t = {at.LowPart, at.HighPart};
    FileTimeToSystemTime(&t, &later);
    char due[16];
    std::snprintf(due, sizeof due, "%02u%02u%02u%02u%02u%02u", later.wYear % 100u, later.wMonth, later.wDay,
                  later.wHour, later.wMinute, later.wSecond);
    queue_job(queue, "MGAFTER", "ann@far.example", 0, "info@test.example",
              kOutsideReceived + "From: ann@far.example\r\nSubject: two\r\n\r\nthe snapdragon report\r\n", due);
    core_process process;
    s.start(process);
    ASSERT_TRUE(wait_for_file(queue + "\\MGBEFORE.QCF", false, 60000)) << testsupport::read_file(s.log);
    ASSERT_FALSE(contains(testsupport::read_file(s.log), "MGAFTER")) << "the later job ran too early";
    s.write_settings(s.log, "SKDATA2");
    s.wait_until_queue_empty();
    s.stop(process);
    const std::string log = testsupport::read_file(s.log);
    EXPECT_EQ(s.trained("SKDATA", "marigold"), 1) << log;
    EXPECT_EQ(s.trained("SKDATA2", "snapdragon"), 1) << log;
    EXPECT_EQ(s.trained("SKDATA", "snapdragon"), 0) << log;
}


// What the administrator changes in the configuration dialog is how the
// core's next message is judged and marked: the dialog of the real DLL,
// opened through CONFIGURE on the core's base directory, then the real core.
TEST(SkorvelInCore, DialogChangesMarkTheNextJudgedMessage) {
    skorvel_install s;
    configdriver::CoreAnswers core{s.core.base.path()};
    EXPECT_EQ(configdriver::RunConfigure(core, "", [](configdriver::Session& session) {
                  configdriver::Type(session.dialog, IDC_TAGNAME, "X-FILTERED");
                  configdriver::Type(session.dialog, IDC_SUBJECT, "JUNK");
                  configdriver::Type(session.dialog, IDC_SPAMTEXT, "Junk found");
                  configdriver::Press(session.dialog, IDOK);
              }),
              1);
    queue_job(s.core.queue(), "MGTRAP", "spammer@far.example", 0, "trap@test.example",
              kOutsideReceived + "From: spammer@far.example\r\nSubject: offer\r\n\r\nbig offer\r\n");
    s.run_until_queue_empty();
    const std::string log = testsupport::read_file(s.log);
    std::string spam = s.delivered("trap", "big offer");
    ASSERT_FALSE(spam.empty()) << log;
    spam = spam.substr(std::min(spam.size(), spam.find("X-FILTERED")));
    EXPECT_EQ(spam.rfind("X-FILTERED: Passed through antiSPAM test by ", 0), 0u) << spam;
    EXPECT_TRUE(contains(spam, "X-FILTERED: Junk found\r\n")) << spam;
    EXPECT_TRUE(contains(spam, "Subject: [JUNK] offer\r\n")) << spam;
    EXPECT_FALSE(contains(spam, "X-SKORVEL")) << spam;
}

}  // namespace
