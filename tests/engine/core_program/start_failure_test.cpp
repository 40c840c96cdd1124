#include <gtest/gtest.h>

#include <functional>

#include "core_program.h"

namespace {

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
        core_install core;
        c.damage(core);
        core_process process;
        ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + core.base.path() + "\""));
        EXPECT_EQ(process.wait(20000), c.exit_code) << c.what;
        EXPECT_FALSE(testsupport::file_exists(core.run_marker())) << c.what;
    }
}

TEST(StartFailure, ServiceSwitchOutsideTheServiceManager) {
    core_install core;
    core_process process;
    ASSERT_TRUE(start_core(&process, core.exe(), "-S -D \"" + core.base.path() + "\""));
    EXPECT_EQ(process.wait(20000), 6);
    EXPECT_FALSE(testsupport::file_exists(core.run_marker()));
}

}  // namespace

namespace {

struct dialog_search {
    DWORD process_id;
    HWND dialog;
};

BOOL CALLBACK find_process_dialog(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<dialog_search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char class_name[16];
    if (owner == search->process_id && GetClassNameA(window, class_name, sizeof class_name) &&
        std::string(class_name) == "#32770") {
        search->dialog = window;
        return FALSE;
    }
    return TRUE;
}

// A desktop start (no -W, no -S) needs the administration window, which this
// build lacks: it tells the person at the screen so and ends with code 5.
TEST(StartFailure, DesktopStartSaysThereIsNoWindowYet) {
    core_install core;
    core_process process;
    ASSERT_TRUE(start_core(&process, core.exe(), "-D \"" + core.base.path() + "\""));
    dialog_search search{process.info.dwProcessId, nullptr};
    for (int i = 0; i < 400 && !search.dialog; ++i) {
        Sleep(50);
        EnumWindows(find_process_dialog, reinterpret_cast<LPARAM>(&search));
    }
    ASSERT_NE(search.dialog, nullptr) << "a message box";
    // The box is found while it is still being built: wait for its text.
    char text[512] = "";
    for (int i = 0; i < 400 && !GetDlgItemTextA(search.dialog, 0xFFFF, text, sizeof text); ++i) Sleep(50);
    EXPECT_NE(std::string(text).find("no administration window"), std::string::npos) << text;
    PostMessageA(search.dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(process.wait(20000), 5);
    EXPECT_FALSE(testsupport::file_exists(core.run_marker()));
}

}  // namespace
