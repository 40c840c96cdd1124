// tolvane.exe with filtering rules and policy tasks in its base directory:
// global rules move, copy, delete, forward and insert text on real jobs, an
// alias to "filter:" and a rule set runs that set, and policy tasks run the probe
// program: one that never ends is stopped at its time-out with its child,
// and a part name reaches a task only as a harmless name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/addresses/address_fixture.h"
#include "tests/engine/core_program/core_program.h"
#include "tests/store/policies/policy_fixture.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

using testsupport::file_names;

// Every message in a mailbox, concatenated.
std::string mailbox_text(const std::string& folder) {
    std::string text;
    // The separator keeps a search text from matching across the end of one message and the start
    // of the next.
    for (const std::string& name : file_names(folder + "\\*.CNM")) text += read_file(folder + "\\" + name) + "\n=====\n";
    return text;
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search goes on one character after each hit, so overlapping occurrences count
    // separately.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Backslashes are doubled as well as quotes, so a Windows path survives being read back
        // from a quoted field.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A base directory with users info, carol, dave and erin.
struct road {
    // Owns the base directory that the paths below are built from, so it is declared first.
    core_install core;
    std::string mail, log;
    road() {
        const testsupport::ScratchDir& base = core.base;
        mail = base.file("MAIL");
        CreateDirectoryA(mail.c_str(), nullptr);
        // Each user's directory has to match the NEWMAIL_PATH pattern in the settings below, where
        // ~N takes the user's name.
        for (const char* user : {"info", "carol", "dave", "erin"}) CreateDirectoryA((mail + "\\" + user).c_str(), nullptr);
        write_file(mail + "\\ZEPHML.USR", "U;info;Info Desk\nU;carol;Carol\nU;dave;Dave\nU;erin;Erin\n");
        // Erin's own rules: mail to erin-rules goes through her rule set.
        write_file(base.file("ALIAS.TOL"),
                   addresstest::alias_file_bytes({{"erin-rules@test.example", "filter:" + base.file("ERIN.RUL")}}));
        log = base.file("JOBS.LOG");
        // The settings must be in place before a test starts the program, and so must the rule or
        // task files a test adds. The short POLL keeps the wait for a submitted job small.
        write_file(base.file("TOLVANE.INI"), "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() +
                                                 "\r\nNEWMAIL_PATH: " + mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 2\r\nLOGFILE: " +
                                                 log + "\r\nALIASFILE: " + base.file("ALIAS.TOL") +
                                                 "\r\n\r\n[Domains]\r\n*: test.example\r\n");
    }
    void submit(const std::string& name, const std::string& recipient, const std::string& subject,
                const std::string& body, const std::string& extra_header = "") {
        // The envelope comes first, the sender after "$$" and the recipient after "T", and a blank
        // line parts it from the message. An extra header must bring its own line end, because the
        // next thing written is the blank line before the body. A failed write ends this helper
        // but not the calling test.
        ASSERT_TRUE(write_file(core.queue() + "\\" + name + ".101",
                               "$$ ann@far.example\r\nT " + recipient + "\r\n\r\nFrom: ann@far.example\r\nSubject: " +
                                   subject + "\r\n" + extra_header + "\r\n" + body + "\r\n"));
    }
    // Both kinds of queue file must be gone, so a job that still has either one counts as
    // unfinished.
    bool queue_empty() { return file_names(core.queue() + "\\*.101").empty() && file_names(core.queue() + "\\*.QCF").empty(); }
};

TEST(FilteringRoad, GlobalRulesActOnRealJobs) {
    road r;
    const testsupport::ScratchDir& base = r.core.base;
    write_file(base.file("DISC.TXT"), "Scanned by the mail system\r\n");
    // Each rule looks for its own word in the subject, so one message sets off one action. The
    // last line names an action that does not exist, and the rules before it must work all the
    // same.
    write_file(base.file("RULES.TOL"),
               "Global rules\r\n"
               "If header S contains moveme Move carol\r\n"
               "If header S contains copyme Copy carol\r\n"
               "If header S contains deleteme Delete\r\n"
               "If header S contains forwardme Forward dave@test.example\r\n"
               "If header S contains stampme InsertText ~A\\DISC.TXT\r\n"
               "If header S contains broken NoSuchAction\r\n");
    // No global rule names this file. It is reached through the alias for erin-rules alone, so
    // mail found in Erin's box proves that the alias ran it.
    write_file(base.file("ERIN.RUL"), "Erin's own rules\r\nIf header S contains ownrule Copy erin\r\n");

    core_process process;
    ASSERT_TRUE(start_core(&process, r.core.exe(), "-W -D \"" + base.path() + "\""));
    r.submit("MOVE", "info@test.example", "please moveme", "MOVE body");
    r.submit("COPY", "info@test.example", "please copyme", "COPY body");
    r.submit("DEL", "info@test.example", "please deleteme", "DELETE body");
    r.submit("FWD", "info@test.example", "please forwardme", "FORWARD body");
    r.submit("STAMP", "info@test.example", "please stampme", "STAMP body");
    r.submit("OWN", "erin-rules@test.example", "ownrule", "OWN body");
    // Waits at least a minute at most before giving up. An empty queue is not enough by itself:
    // both kills must be in the log and the two derived deliveries must have arrived. If time runs
    // out, the checks below report what is missing.
    for (int i = 0; i < 600; ++i) {
        Sleep(100);
        if (r.queue_empty() && count(read_file(r.log), "killed by filtering rule") >= 2 &&
            file_names(r.mail + "\\dave\\*.CNM").size() >= 1 && file_names(r.mail + "\\erin\\*.CNM").size() >= 1)
            break;
    }
    // Without /f, taskkill asks the program to close instead of ending it, so the exit code 0 also
    // checks an orderly shutdown. The mailboxes are read after that, when nothing is being written
    // any more.
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(30000), 0);

    std::string info = mailbox_text(r.mail + "\\info"), carol = mailbox_text(r.mail + "\\carol");
    std::string dave = mailbox_text(r.mail + "\\dave"), erin = mailbox_text(r.mail + "\\erin");
    // A move is a copy to carol followed by the end of the job, so info must get nothing, whereas
    // the copy rule leaves the message with both.
    EXPECT_EQ(count(info, "MOVE body"), 0) << info;
    EXPECT_EQ(count(carol, "MOVE body"), 1) << carol;
    EXPECT_EQ(count(info, "COPY body"), 1);
    EXPECT_EQ(count(carol, "COPY body"), 1);
    EXPECT_EQ(count(info + carol + dave, "DELETE body"), 0);
    EXPECT_EQ(count(info, "FORWARD body"), 1);
    EXPECT_EQ(count(dave, "FORWARD body"), 1) << dave;
    EXPECT_EQ(count(dave, "X-Autoforward: 1"), 1) << dave;
    // The body was submitted with one line end, so this also pins the single blank line between it
    // and the inserted text.
    EXPECT_EQ(count(info, "STAMP body\r\n\r\nScanned by the mail system"), 1) << info;
    EXPECT_EQ(count(erin, "OWN body"), 1) << erin;
    std::string log = read_file(r.log);
    EXPECT_EQ(count(log, "Job killed by filtering rule"), 2) << log;  // the Move and the Delete
}

// Attachment rules on the real core: a multipart whose boundary is longer
// than the part record keeps (real mailers write such) is split like any
// other, so its attachment cannot slip past a Delete rule; and a part after
// a nested multipart inside a forwarded message is saved with exactly the
// bytes Python's email package gives for it.
TEST(FilteringRoad, AttachmentRulesSeeEveryPartAndSaveItsOwnBytes) {
    road r;
    const testsupport::ScratchDir& base = r.core.base;
    std::string saved = base.file("SAVED");
    CreateDirectoryA(saved.c_str(), nullptr);
    // The directory is passed through quoted because its backslashes would otherwise be taken as
    // escapes.
    write_file(base.file("RULES.TOL"), "Global rules\r\n"
                                       "If attachment FullName contains evil.exe Delete\r\n"
                                       "If attachment FullName contains inner.txt SaveAttmt " + quoted("@" + saved) +
                                       "\r\n");
    // 15 + 90 + 4 makes 109 characters, more than the 70 that the MIME standard allows. The ending
    // comes last, so a shortened copy of the boundary no longer equals the whole.
    const std::string boundary = "----=_NextPart_" + std::string(90, 'x') + "_end";
    // The quotation mark is left open on purpose: each message adds its own boundary, the closing
    // mark and the line end.
    const std::string multipart = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"";
    core_process process;
    ASSERT_TRUE(start_core(&process, r.core.exe(), "-W -D \"" + base.path() + "\""));
    // The executable is the second part, so the rule can see its name only if the message was
    // really split at the long boundary.
    r.submit("LONG", "info@test.example", "long boundary",
             "--" + boundary + "\r\nContent-Type: text/plain\r\n\r\nLONG text\r\n--" + boundary +
                 "\r\nContent-Type: application/octet-stream; name=\"evil.exe\"\r\n"
                 "Content-Transfer-Encoding: base64\r\n\r\nTVqQAAMAAAAEAAAA\r\n--" + boundary + "--",
             multipart + boundary + "\"\r\n");
    // From the outside in: a forwarded message, in it the multipart "inner", and in that the
    // multipart "alt" followed by the attachment. After "alt" closes, the reader must go back to
    // the boundary "inner" to find inner.txt. The epilogue after the outer end must not reach the
    // saved file.
    r.submit("NESTED", "info@test.example", "forwarded",
             "--outer\r\nContent-Type: text/plain\r\n\r\nsee the forwarded message\r\n"
             "--outer\r\nContent-Type: message/rfc822\r\n\r\n"
             "From: b@example.com\r\nSubject: inner\r\nMIME-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=\"inner\"\r\n\r\n"
             "--inner\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
             "--alt\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
             "--alt\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--alt--\r\n"
             "--inner\r\nContent-Type: text/plain; name=\"inner.txt\"\r\n"
             "Content-Disposition: attachment; filename=\"inner.txt\"\r\n\r\n"
             "fifty-eight bytes of attachment text, two lines:\r\nend.\r\n--inner--\r\n"
             "--outer--\r\nan epilogue that is no part of anything",
             multipart + "outer\"\r\n");
    for (int i = 0; i < 300; ++i) {
        Sleep(100);
        if (r.queue_empty() && !file_names(r.mail + "\\info\\*.CNM").empty() &&
            count(read_file(r.log), "killed by filtering rule") >= 1)
            break;
    }
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(30000), 0);

    std::string info = mailbox_text(r.mail + "\\info");
    EXPECT_EQ(count(info, "LONG text"), 0) << info;
    // Exactly one kill: the long message is deleted, while saving an attachment lets the nested
    // one go on to info.
    EXPECT_EQ(count(read_file(r.log), "Job killed by filtering rule"), 1) << read_file(r.log);
    EXPECT_EQ(count(info, "see the forwarded message"), 1) << info;
    // What message_from_bytes(...).get_payload(decode=True) gives for the part.
    EXPECT_EQ(read_file(saved + "\\inner.txt"), "fifty-eight bytes of attachment text, two lines:\r\nend.");
}

TEST(FilteringRoad, PolicyTasksEndAtTheirTimeOutAndSeeHarmlessNames) {
    road r;
    const testsupport::ScratchDir& base = r.core.base;
    std::string probe = policytest::probe_path();
    std::string ids = base.file("IDS.TXT"), args = base.file("ARGS.TXT");
    // Writes one task line. The command is passed through quoted since it holds quotation marks of
    // its own around the probe's path, and the fields these tasks do not use stay empty strings.
    auto task = [](const char* name, int flags, int kind, const std::string& command, int action) {
        return std::string("Task: ") + quoted(name) + "," + std::to_string(flags) + "," + std::to_string(kind) + "," +
               quoted(command) + ",\"\",\"\"," + std::to_string(action) + ",\"\"\r\n";
    };
    // The first task starts a process tree that does not end by itself and records its ids. The
    // second writes down the arguments it was given, with ~F replaced by a part's name.
    write_file(base.file("TASKS.TOL"),
               task("forever", 0x10, 0, "\"" + probe + "\" tree " + ids, 2) +
                   task("names", 0x01, 0, "\"" + probe + "\" args " + args + " ~F", 2));
    core_process process;
    ASSERT_TRUE(start_core(&process, r.core.exe(), "-W -D \"" + base.path() + "\""));
    // The four backslashes are two in the message, and inside a quoted MIME parameter these mean
    // one. The part is therefore named --output=C:\owned.exe.
    r.submit("PARTS", "info@test.example", "parts", "--B\r\nContent-Type: text/plain\r\n\r\ntext\r\n"
             "--B\r\nContent-Type: application/octet-stream; name=\"x & calc.exe\"\r\n\r\nbinary\r\n"
             "--B\r\nContent-Type: application/octet-stream; name=\"--output=C:\\\\owned.exe\"\r\n\r\nmore\r\n--B--",
             "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n");
    // The prefilter task holds the job for its whole time-out of a minute.
    unsigned long parent = 0, child = 0;
    // Waits up to about 30 seconds for both ids to be recorded. They are needed now, since after
    // the time-out there is nothing left to ask.
    for (int i = 0; i < 300 && !policytest::tree_ids(ids, &parent, &child); ++i) Sleep(100);
    ASSERT_NE(parent, 0u);
    // 1500 waits of a tenth of a second give 150 seconds, enough for the one-minute time-out and
    // the tasks after it.
    for (int i = 0; i < 1500; ++i) {
        Sleep(100);
        if (r.queue_empty() && !file_names(r.mail + "\\info\\*.CNM").empty()) break;
    }
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(30000), 0);
    EXPECT_TRUE(policytest::process_gone(parent));
    // The child is checked separately because ending a process on Windows does not end the ones it
    // started.
    EXPECT_TRUE(policytest::process_gone(child));
    EXPECT_EQ(file_names(r.mail + "\\info\\*.CNM").size(), 1u);  // a timed-out task passes the message
    std::string seen = read_file(args);
    // The two spaces and the "&" each become an underscore, which makes three in a row. The space
    // in the search text pins the start of the name.
    EXPECT_NE(seen.find(" x___calc.exe"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("&"), std::string::npos) << seen;
    // A name that begins with "-" reaches the task as no option of it.
    EXPECT_NE(seen.find(" _-output_C__owned.exe"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(" --output"), std::string::npos) << seen;
}

}  // namespace
