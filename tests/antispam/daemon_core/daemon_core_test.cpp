// The real core with the real daemon: tolvane.exe loads skorvel.dll from
// DAEMON.INI and calls it for every job it routes. Jobs are put straight
// into the queue (control and data file), so each carries the flags and
// envelope sender a protocol module would have given it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// A job of the core queue ("MG…") due at once, with one recipient.
void queue_job(const std::string& queue, const std::string& stem, const std::string& sender, unsigned flags,
               const std::string& recipient, const std::string& data) {
    testsupport::write_file(queue + "\\" + stem + ".QCF",
                            "ST: R 000101000000 00 000001 000000 000000\r\nFR: " + sender + "\r\nDF: " + stem +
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
        CreateDirectoryA(mail.c_str(), nullptr);
        std::string users;
        for (const char* user : {"info", "bob", "spam", "nospam", "trap"}) {
            CreateDirectoryA((mail + "\\" + user).c_str(), nullptr);
            users += std::string("U;") + user + ";" + user + "\n";
        }
        testsupport::write_file(mail + "\\ZEPHML.USR", users);
        CreateDirectoryA(base.file("SKDATA").c_str(), nullptr);
        testsupport::write_file(base.file("DAEMON.INI"), "[GLOBAL DAEMONS]\r\nskorvel = skorvel.dll\r\n");
        testsupport::write_file(base.file("skorvel.ini"),
                                "[skorvel]\r\nEnabled=1\r\nDebug=1\r\nLogFile=" + log + "\r\nSubject=SPAM\r\n"
                                "HoneyPot=trap@test.example\r\nbayDataDir=" + base.file("SKDATA") + "\\\r\n");
        testsupport::write_file(base.file("TOLVANE.INI"),
                                "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() +
                                    "\r\nNEWMAIL_PATH: " + mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 2\r\nLOGFILE: " +
                                    base.file("JOBS.LOG") + "\r\n\r\n[Domains]\r\n*: test.example\r\n");
    }

    // Runs the core until every queued job is gone, then stops it.
    void run_until_queue_empty() {
        core_process process;
        ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + core.base.path() + "\""));
        for (int i = 0; i < 300 && !file_names(core.queue() + "\\*.QCF").empty(); ++i) Sleep(100);
        EXPECT_TRUE(file_names(core.queue() + "\\*.QCF").empty()) << testsupport::read_file(log);
        EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
        EXPECT_EQ(process.wait(30000), 0);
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

}  // namespace
