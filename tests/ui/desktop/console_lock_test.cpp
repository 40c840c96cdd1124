// The console lock of the real frame and its start-up file.
#include <gtest/gtest.h>

#include "desktop_core.h"

namespace {

const char SET_CAPTION[] = "Lock console";
const char CHECK_CAPTION[] = "Console locked - enter the password";

// Answers the lock's prompt with text; true when the prompt came.
bool answer_prompt(desktop_run& run, const std::string& text) {
    HWND prompt = run.dialog(CHECK_CAPTION);
    if (!prompt) return false;
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(prompt, 121))) << "check mode asks once";
    set_text(prompt, 101, text);
    click(prompt, IDOK);
    return eventually([&] { return !IsWindow(prompt); });
}

TEST(ConsoleLock, RefusesACommandWithAWrongPasswordAndLetsTheRightOneThrough) {
    desktop_base base;
    desktop_run run;
    ASSERT_TRUE(run.start(base));

    // Two different texts keep the dialog open.
    run.command(221);
    HWND lock = run.dialog(SET_CAPTION);
    ASSERT_NE(lock, nullptr);
    set_text(lock, 101, "Open Sesame 7");
    set_text(lock, 121, "Open Sesame 8");
    click(lock, IDOK);
    Sleep(500);
    ASSERT_TRUE(IsWindow(lock));
    set_text(lock, 121, "Open Sesame 7");
    click(lock, 122);  // save as the start-up password
    click(lock, IDOK);
    ASSERT_TRUE(eventually([&] { return !IsWindow(lock); }));

    std::string file;
    EXPECT_TRUE(eventually([&] {
        file = testsupport::read_file(base.core.program.file("Q32PASS.DAT"));
        return file.find("\npbkdf2-sha256$") != std::string::npos;
    })) << file;
    EXPECT_EQ(file.find("Sesame"), std::string::npos) << file;

    // A wrong text (case counts) drops the command.
    run.command(201);
    ASSERT_TRUE(answer_prompt(run, "open sesame 7"));
    EXPECT_EQ(run.dialog("About Tolvane/32", 1500), nullptr);
    // The right one lets it through and unlocks the console.
    run.command(201);
    ASSERT_TRUE(answer_prompt(run, "Open Sesame 7"));
    HWND about = run.dialog("About Tolvane/32");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(window_text(GetDlgItem(about, 501)), "Tolvane/32, v1.0, Dec 16 2026");
    click(about, 506);
    ASSERT_TRUE(eventually([&] { return !IsWindow(about); }));
    EXPECT_EQ(run.close(), 0);

    // The next start is locked from the file: closing asks first.
    desktop_run again;
    ASSERT_TRUE(again.start(base));
    PostMessageA(again.frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(answer_prompt(again, "wrong"));
    EXPECT_EQ(again.process.wait(1500), -1) << "a wrong password keeps the program running";
    PostMessageA(again.frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(answer_prompt(again, "Open Sesame 7"));
    EXPECT_EQ(again.process.wait(testsupport::patience_ms(60000)), 0);
}

TEST(ConsoleLock, AStartUpFileWithoutAHashStopsTheStart) {
    desktop_base base;
    // The scrambled form of older versions held a recoverable password.
    testsupport::write_file(base.core.program.file("Q32PASS.DAT"), "1700000000\r\nKv7#qZ2m\r\n");
    core_process process;
    ASSERT_TRUE(start_core(&process, base.core.exe(), "-W -D \"" + base.core.base.path() + "\""));
    EXPECT_EQ(process.wait(testsupport::patience_ms(30000)), 4);
}

}  // namespace
