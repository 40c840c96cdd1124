// tolvane.exe with daemons: DAEMON.INI read at start-up, global daemons
// called for every job with their verdicts acted on, a "daemon:" alias
// target, an envelope "daemon:" recipient refused, and the close-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/addresses/address_fixture.h"
#include "tests/engine/core_program/core_program.h"

namespace {

using testsupport::file_names;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Six jobs are queued together, one per outcome, and the outcomes are read from the daemon log,
// the core's own log, the mailbox and the queue once the process has ended.
TEST(CoreDaemons, GlobalVerdictsAliasTargetRefusedEnvelopeAndCloseDown) {
    core_install core;
    const testsupport::ScratchDir& base = core.base;
    // Each copy is loaded as a separate module with its own static data, so the daemons do not
    // share a name or an event counter.
    for (const char* name : {"GLOBAL1.DLL", "GLOBAL2.DLL", "UNLISTED.DLL"})
        ASSERT_TRUE(CopyFileA(TEST_MODULE_DIR "\\TEST_DAEMON.DLL", base.file(name).c_str(), FALSE));
    std::string mail = base.file("MAIL");
    CreateDirectoryA(mail.c_str(), nullptr);
    CreateDirectoryA((mail + "\\info").c_str(), nullptr);
    testsupport::write_file(mail + "\\ZEPHML.USR", "U;info;Info Desk\n");
    testsupport::write_file(base.file("ALIAS.TOL"),
                            addresstest::alias_file_bytes({{"robot@test.example", "daemon:UNLISTED.DLL;result=0"}}));
    // The first daemon has the parameter "subject" and takes its answer from the message; the
    // second has none and answers 0, so the verdict of a job is decided by its subject line.
    testsupport::write_file(base.file("DAEMON.INI"),
                            "[GLOBAL DAEMONS]\r\nfirst = GLOBAL1.DLL;subject\r\nsecond = GLOBAL2.DLL\r\n");
    std::string log = base.file("JOBS.LOG");
    testsupport::write_file(base.file("TOLVANE.INI"),
                            "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() + "\r\nNEWMAIL_PATH: " +
                                mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 2\r\nLOGFILE: " + log + "\r\nALIASFILE: " +
                                base.file("ALIAS.TOL") + "\r\n\r\n[Domains]\r\n*: test.example\r\n");

    core_process process;
    ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + base.path() + "\""));
    struct Submission {
        const char* name;
        const char* recipient;
        const char* verdict;
    };
    // The global daemons see the verdict in the subject, while the last two entries differ in
    // their recipient: ALIAS reaches the daemon through the alias file, DIRECT names it in the
    // envelope.
    for (const Submission& s : {Submission{"KEEP", "info@test.example", "0"},
                                Submission{"KILL", "info@test.example", "1"},
                                Submission{"DEFER", "info@test.example", "2"},
                                Submission{"CRASH", "info@test.example", "crash"},
                                Submission{"ALIAS", "robot@test.example", "0"},
                                Submission{"DIRECT", "daemon:UNLISTED.DLL;result=0", "0"}}) {
        ASSERT_TRUE(testsupport::write_file(
            core.queue() + "\\" + s.name + ".101",
            std::string("$$ ann@far.example\r\nT ") + s.recipient + "\r\n\r\nFrom: ann@far.example\r\nSubject: verdict " +
                s.verdict + "\r\n\r\n" + s.name + "\r\n"));
    }
    std::string calls;
    // Waits up to 200 times 100 ms, about 20 seconds, and leaves early once the queue has no .101
    // files, one message is delivered, the alias daemon has run and the kill is logged.
    for (int i = 0; i < 200; ++i) {
        Sleep(100);
        calls = testsupport::read_file(base.file("DAEMONS.LOG"));
        if (file_names(core.queue() + "\\*.101").empty() && file_names(mail + "\\info\\*.CNM").size() == 1 &&
            contains(calls, "DAEMON ? robot@test.example") && contains(testsupport::read_file(log), "killed by Daemon"))
            break;
    }
    Sleep(2500);  // one more poll: every job has been routed
    // Without /F, taskkill asks the process to close instead of ending it at once, which gives the
    // core the chance to call CLOSEDOWN.
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(30000), 0);

    // Read again after the process has ended, because the copy from the loop has no CLOSEDOWN
    // lines yet.
    calls = testsupport::read_file(base.file("DAEMONS.LOG"));
    EXPECT_EQ(calls.rfind("STARTUP first table-ok flags=4 parameter=subject\n", 0), 0u) << calls;
    EXPECT_TRUE(contains(calls, "STARTUP second table-ok flags=4 parameter=\n")) << calls;
    EXPECT_TRUE(contains(calls, "DAEMON first [Global] subject\n")) << calls;
    EXPECT_TRUE(contains(calls, "DAEMON ? robot@test.example result=0\n")) << calls;
    // The prefix is removed before an alias target is run, and the refused envelope recipient must
    // not reach a daemon, so the text appears in neither form.
    EXPECT_FALSE(contains(calls, "daemon:")) << calls;
    std::string ending = "CLOSEDOWN second\nCLOSEDOWN first\n";
    // The min keeps the subtraction from wrapping round when the log is shorter than the expected
    // ending; the comparison then simply fails.
    EXPECT_EQ(calls.substr(calls.size() - std::min(calls.size(), ending.size())), ending) << calls;

    std::vector<std::string> delivered = file_names(mail + "\\info\\*.CNM");
    // Just KEEP arrives: KILL is dropped, DEFER and CRASH stay queued, ALIAS goes to its daemon
    // and DIRECT is refused.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(contains(testsupport::read_file(mail + "\\info\\" + delivered[0]), "\r\nKEEP\r\n"));
    EXPECT_TRUE(contains(testsupport::read_file(log), "Job killed by Daemon"));
    EXPECT_TRUE(contains(testsupport::read_file(log), "User daemon:UNLISTED.DLL;result=0 not known at this site."));
    // The deferred job and the one whose daemon faulted wait in the queue
    // with their reason.
    int deferred = 0;
    for (const std::string& name : file_names(core.queue() + "\\*.QJD"))
        deferred += contains(testsupport::read_file(core.queue() + "\\" + name), "Deferred by Daemon.");
    // DEFER answers 2 and CRASH faults, which the core treats as a deferral too.
    EXPECT_EQ(deferred, 2);
}

}  // namespace
