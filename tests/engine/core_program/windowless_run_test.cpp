#include <gtest/gtest.h>

#include <cctype>

#include "core_program.h"

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}


// What an administrator does: ask the program to close, without /f.
long ask_to_stop(core_process& process) {
    std::string command = "taskkill /pid " + std::to_string(process.info.dwProcessId);
    EXPECT_EQ(run_command(command), 0) << command;
    return process.wait(20000);
}

TEST(WindowlessRun, StartsWritesItsRecordAndStopsCleanly) {
    core_install core;
    std::string arguments = "-W -D \"" + core.base.path() + "\"";
    core_process first;
    ASSERT_TRUE(start_core(&first, core.exe(), arguments));
    ASSERT_TRUE(wait_until_started(core, first));
    EXPECT_TRUE(testsupport::file_exists(core.run_marker()));
    EXPECT_EQ(registry_item("Version"), "0473");
    EXPECT_EQ(registry_item("Command"), core.program.file("TOLVANE.EXE") + " " + arguments);
    EXPECT_EQ(registry_item("Queue"), upper(core.queue()));
    EXPECT_EQ(first.wait(0), -1) << "still running";

    EXPECT_EQ(ask_to_stop(first), 0);
    EXPECT_FALSE(testsupport::file_exists(core.run_marker()));
}

TEST(WindowlessRun, OneCorePerProgramDirectory) {
    core_install core;
    core_install elsewhere;
    std::string arguments = "/w /d \"" + core.base.path() + "\"";
    core_process first;
    ASSERT_TRUE(start_core(&first, core.exe(), arguments));
    ASSERT_TRUE(wait_until_started(core, first));

    core_process second;
    ASSERT_TRUE(start_core(&second, core.exe(), arguments));
    EXPECT_EQ(second.wait(20000), 2) << "refused: a core runs from this program directory";
    EXPECT_TRUE(testsupport::file_exists(core.run_marker())) << "the refused start leaves the marker alone";

    // The same base directory from another program directory is another core.
    core_process other;
    ASSERT_TRUE(start_core(&other, elsewhere.exe(), arguments));
    ASSERT_TRUE(wait_until_started(elsewhere, other));
    EXPECT_TRUE(testsupport::file_exists(elsewhere.run_marker()));

    EXPECT_EQ(ask_to_stop(other), 0);
    EXPECT_EQ(ask_to_stop(first), 0);
    EXPECT_FALSE(testsupport::file_exists(core.run_marker()));
    EXPECT_FALSE(testsupport::file_exists(elsewhere.run_marker()));
}

// The daily exit posts 1141 to the core's window; a windowless run ends as a
// scheduled shut-down, leaving Q32.RUN and the scheduled-shutdown marker.
TEST(WindowlessRun, ScheduledShutdownLeavesItsMarker) {
    core_install core;
    core_process process;
    ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + core.base.path() + "\""));
    ASSERT_TRUE(wait_until_started(core, process));
    std::string title = "Tolvane/32 " + core.program.path();
    HWND window = FindWindowA("Tolvane32Core", title.c_str());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostMessageA(window, 1141, 0, 0));
    EXPECT_EQ(process.wait(20000), 0);
    EXPECT_TRUE(testsupport::file_exists(core.run_marker()));
    EXPECT_EQ(testsupport::read_file(core.program.file("q32-ssu.run")), "Scheduled shutdown");
}

TEST(WindowlessRun, MissingBaseDirectoryKeepsTheProgramDirectory) {
    core_install core;
    // Without a usable -D the configuration is looked for beside the program.
    testsupport::write_file(core.program.file("TOLVANE.INI"), working_ini(core.queue()));
    core_process process;
    ASSERT_TRUE(start_core(&process, core.exe(), "-D \"" + core.base.file("missing") + "\" -W"));
    ASSERT_TRUE(wait_until_started(core, process));
    EXPECT_EQ(ask_to_stop(process), 0);
}

// With allocation tracking on, a clean start and stop leaves a report that
// lists nothing: the queue's jobs, the settings and the rest are released
// before it is written, so that a real leak stands out.
TEST(WindowlessRun, TrackedCleanRunReportsNoUnfreedBlocks) {
    core_install core;
    // Two jobs due only in 2079: loaded at the start, still listed at the stop.
    for (const char* stem : {"MG000001", "MG000002"}) {
        testsupport::write_file(core.queue() + "\\" + stem + ".QCF",
                                std::string("ST: R 790101000000 00 000001 000000 000000\r\nFR: a@test.example\r\n"
                                            "DF: ") + stem + ".QDF\r\nFL: 0          \r\nOS: 260101000000\r\n"
                                "BA: b@test.example\r\nES: R 260101000000\r\nRI: 000.000.000.000 "
                                "000.000.000.000 000.000.000.000 000.000.000.000\r\nDI: --------.---\r\nEA:\r\n");
        testsupport::write_file(core.queue() + "\\" + stem + ".QDF", "Subject: later\r\n\r\nbody\r\n");
    }
    ASSERT_TRUE(SetEnvironmentVariableA("AMAENABLE", "yes"));
    core_process process;
    bool started = start_core(&process, core.exe(), "-W -D \"" + core.base.path() + "\"");
    SetEnvironmentVariableA("AMAENABLE", nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(wait_until_started(core, process));
    EXPECT_EQ(ask_to_stop(process), 0);
    std::string report = testsupport::read_file(core.base.file("TOLVANE.UMR"));
    EXPECT_EQ(report.rfind("Tolvane/32 Core Module memory allocation report", 0), 0u) << "the report is written";
    EXPECT_EQ(report.find("Allocator ID="), std::string::npos) << report;
    EXPECT_TRUE(testsupport::file_exists(core.queue() + "\\MG000001.QCF")) << "the jobs stay queued";
}

}  // namespace
