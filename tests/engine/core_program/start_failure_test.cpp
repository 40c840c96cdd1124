/*
 * Breaks a fresh install in one way at a time, starts the core and checks the exit code it ends
 * with. Every case also checks that no run marker remains.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core_program.h"

namespace {

// One way to spoil an install; damage runs after the install is complete and before the core
// starts.
struct failure_case {
    const char* what;
    std::function<void(core_install&)> damage;
    long exit_code;
};

// A start that cannot run says so through its exit code, leaves no run
// marker behind and never waits for anyone (no dialog in a windowless run).
TEST(StartFailure, EachCauseEndsWithItsExitCode) {
    const failure_case cases[] = {
        {"TOLVANE.DAT missing", [](core_install& c) { DeleteFileA(c.program.file("TOLVANE.DAT").c_str()); }, 3},
        {"TOLVANE.DAT damaged",
         [](core_install& c) { testsupport::write_file(c.program.file("TOLVANE.DAT"), "\x01"); }, 3},
        {"TOLVANE.INI missing", [](core_install& c) { DeleteFileA(c.base.file("TOLVANE.INI").c_str()); }, 4},
        {"no [Domains]",
         [](core_install& c) {
             testsupport::write_file(c.base.file("TOLVANE.INI"), "[General]\r\nMAILQUEUE: " + c.queue() + "\r\n");
         },
         4},
        {"Q32PASS.DAT with one line",
         [](core_install& c) { testsupport::write_file(c.program.file("Q32PASS.DAT"), "4711\r\n"); }, 4},
    };
    for (const failure_case& c : cases) {
        // A new install for each case keeps one kind of damage from reaching the next.
        core_install core;
        c.damage(core);
        core_process process;
        ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + core.base.path() + "\""));
        // A core still running after 20 seconds gives -1, which matches none of the codes, so a
        // hanging start fails as well.
        EXPECT_EQ(process.wait(20000), c.exit_code) << c.what;
        EXPECT_FALSE(testsupport::file_exists(core.run_marker())) << c.what;
    }
}

TEST(StartFailure, ServiceSwitchOutsideTheServiceManager) {
    core_install core;
    core_process process;
    ASSERT_TRUE(start_core(&process, core.exe(), "-S -D \"" + core.base.path() + "\""));
    // The install is intact here, so the 6 comes from the -S switch alone.
    EXPECT_EQ(process.wait(20000), 6);
    EXPECT_FALSE(testsupport::file_exists(core.run_marker()));
}

}  // namespace
