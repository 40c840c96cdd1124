// tolvane.exe with content control: definitions with low triggers mark,
// quarantine and kill real jobs, a white-listed envelope sender passes, and
// the statistics report written through the services table counts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/core_program/core_program.h"

namespace {

using testsupport::file_names;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search moves on by one character after a hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The number after a counter's name in the report.
std::string counter_line(const std::string& report, const std::string& name) {
    // Finds the name with three blanks before it, cuts the line at its line break and skips the
    // blanks after the name, so a line with "UCC, triggers" and "4 (0)" gives "4 (0)". A name that
    // is not in the report gives an empty string, which then fails the comparison.
    size_t at = report.find("   " + name);
    if (at == std::string::npos) return "";
    size_t end = report.find("\r\n", at);
    std::string line = report.substr(at, end - at);
    return line.substr(line.find_first_not_of(' ', 3 + name.size()));
}

// Six jobs go through the queue of a running core program with three definitions, and the results
// are read from the mailbox, the hold folder, the log and the report. Three jobs are delivered,
// one is held and two are killed.
TEST(ContentControlRoad, MarksQuarantinesKillsAndCounts) {
    core_install core;
    const testsupport::ScratchDir& base = core.base;
    ASSERT_TRUE(CopyFileA(TEST_MODULE_DIR "\\TEST_DAEMON.DLL", base.file("STATS.DLL").c_str(), FALSE));
    std::string mail = base.file("MAIL");
    CreateDirectoryA(mail.c_str(), nullptr);
    CreateDirectoryA((mail + "\\info").c_str(), nullptr);
    testsupport::write_file(mail + "\\ZEPHML.USR", "U;info;Info Desk\n");
    testsupport::write_file(base.file("DAEMON.INI"), "[GLOBAL DAEMONS]\r\nstats = STATS.DLL;report result=0\r\n");
    std::string log = base.file("JOBS.LOG");
    testsupport::write_file(base.file("TOLVANE.INI"),
                            "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() + "\r\nNEWMAIL_PATH: " +
                                mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 2\r\nLOGFILE: " + log +
                                "\r\n\r\n[Domains]\r\n*: test.example\r\n");
    std::string hold = base.file("HOLD");
    // Only the first definition names this list, yet a hit also keeps the job from the third one:
    // the WHITE job has "kill" in its subject and is still delivered.
    testsupport::write_file(base.file("WHITE.TXT"), "friend@far.example\r\n");
    testsupport::write_file(base.file("MARK.CCR"), "IF SUBJECT CONTAINS mark WEIGHT 5\r\n");
    testsupport::write_file(base.file("HOLD.CCR"), "IF BODY HAS quarantine WEIGHT 5\r\n");
    testsupport::write_file(base.file("KILL.CCR"), "# obfuscated or not\r\nIF SUBJECT HAS kill OB WEIGHT 5\r\n");
    // The rules give 5 and the trigger is 5, so reaching the trigger weight is enough.
    testsupport::write_file(base.file("A.PNC"),
                            "Order = 1\r\nRuleFile = MARK.CCR\r\nWhitelist = WHITE.TXT\r\nTriggerWeight = 5\r\n"
                            "Flags = 28\r\nAction = 1\r\nParameter = X-Marked: yes\r\n");
    testsupport::write_file(base.file("B.PNC"),
                            "Order = 2\r\nRuleFile = HOLD.CCR\r\nTriggerWeight = 5\r\nAction = 4\r\nParameter = " +
                                hold + "\r\n");
    testsupport::write_file(base.file("C.PNC"), "Order = 3\r\nRuleFile = KILL.CCR\r\nTriggerWeight = 5\r\nAction = 5\r\n");

    core_process process;
    ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + base.path() + "\""));
    // The envelope sender goes on the "$$" line of the job file, apart from the From field, so
    // that FORGED can carry the listed address in its header only. It must be killed, while WHITE,
    // with the same address in the envelope, must pass.
    struct Submission {
        const char* name;
        const char* envelope;
        const char* header;
        const char* body;
    } submissions[] = {
        {"MARK", "ann@far.example", "From: ann@far.example\r\nSubject: please mark me\r\n", "MARK body"},
        {"HOLD", "ann@far.example", "From: ann@far.example\r\nSubject: hello\r\n", "quarantine this"},
        {"KILL", "ann@far.example", "From: ann@far.example\r\nSubject: k.i.l.l now\r\n", "KILL body"},
        {"WHITE", "friend@far.example", "From: friend@far.example\r\nSubject: kill mark\r\n", "WHITE body"},
        {"FORGED", "stranger@far.example",
         "From: friend@far.example\r\nReply-To: friend@far.example\r\nSubject: kill\r\n", "FORGED body"},
        {"CLEAN", "ann@far.example", "From: ann@far.example\r\nSubject: hello\r\n", "CLEAN body"},
    };
    for (const Submission& s : submissions) {
        ASSERT_TRUE(testsupport::write_file(core.queue() + "\\" + s.name + ".101",
                                            std::string("$$ ") + s.envelope + "\r\nT info@test.example\r\n\r\n" +
                                                s.header + "\r\n" + s.body + "\r\n"));
    }
    // Polls for about 30 seconds at most (300 times 100 ms) until the queue is empty and the three
    // deliveries and three kills can all be seen. Running out of time is not reported here; the
    // checks below then fail.
    for (int i = 0; i < 300; ++i) {
        Sleep(100);
        if (file_names(core.queue() + "\\*.101").empty() && file_names(mail + "\\info\\*.CNM").size() == 3 &&
            occurrences(testsupport::read_file(log), "killed by global spam processor") == 3)
            break;
    }
    // Without /F, taskkill only asks the program to close, so it can shut down in order and return
    // 0. The report is read after that exit.
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(30000), 0);

    std::vector<std::string> delivered = file_names(mail + "\\info\\*.CNM");
    ASSERT_EQ(delivered.size(), 3u);
    int seen = 0;
    for (const std::string& name : delivered) {
        std::string text = testsupport::read_file(mail + "\\info\\" + name);
        // Marks are looked for only before the first empty line. The body text tells which job a
        // file came from, whatever its name.
        std::string header = text.substr(0, text.find("\r\n\r\n"));
        if (contains(text, "MARK body")) {
            ++seen;
            EXPECT_TRUE(contains(header, "X-UC-Weight: [#   ] 5\r\nX-CC-Diagnostic: Subject contains \"mark\" (5)"
                                         "\r\nX-Marked: yes"))
                << text;
        } else if (contains(text, "WHITE body")) {
            ++seen;
            EXPECT_TRUE(contains(header, "X-AC-Weight: [####] (Whitelisted) -9999")) << text;
        } else if (contains(text, "CLEAN body")) {
            ++seen;
            EXPECT_FALSE(contains(header, "X-UC-") || contains(header, "X-CC-")) << text;
        }
    }
    EXPECT_EQ(seen, 3);
    std::vector<std::string> held = file_names(hold + "\\*");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(contains(testsupport::read_file(hold + "\\" + held[0]), "quarantine this"));
    // The held job is logged as killed too, so HOLD, KILL and FORGED make three.
    EXPECT_EQ(occurrences(testsupport::read_file(log), "Job killed by global spam processor"), 3);

    std::string report = testsupport::read_file(base.file("STATS.TXT"));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.rfind("Tolvane/32 v1.0 statistical report, ", 0), 0u) << report;
    // The triggers are MARK, HOLD, KILL and FORGED; the white-listed job has its own counter. MARK
    // is not among the killed, as it was delivered: 3 killed and 3 delivered make the 6 processed.
    EXPECT_EQ(counter_line(report, "UCC, triggers"), "4 (0)") << report;
    EXPECT_EQ(counter_line(report, "UCC, msgs killed"), "3 (0)") << report;
    EXPECT_EQ(counter_line(report, "UCC, msgs trapped by a whitelist"), "1 (0)") << report;
    EXPECT_EQ(counter_line(report, "Msgs delivered locally"), "3 (0)") << report;
    EXPECT_EQ(counter_line(report, "Total messages processed"), "6 (0)") << report;
}

}  // namespace
