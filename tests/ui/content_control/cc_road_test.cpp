// The real tolvane.exe: a content-control definition made in the sheet of
// the "Content control" dialog quarantines the next matching message, and
// lets the others through.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "tests/ui/desktop/desktop_core.h"

namespace {

// Drives the running program through its own windows. A menu command opens a dialog, the pages of
// a property sheet are filled in, and then two messages are queued to see which one reaches the
// mailbox and which the quarantine directory. Each page is made current before its window is asked
// for, because a property sheet normally creates a page's window only when the page is first
// shown. The sheet and then the dialog must be gone before the messages are queued.
HWND page(HWND sheet, int index) {
    SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

TEST(ContentControlRoad, ADefinitionMadeInTheSheetQuarantinesAMatchingMessage) {
    desktop_base base;
    const std::string rules = base.core.base.file("LOTTERY.DAT");
    const std::string quarantine = base.core.base.file("QUARANTINE");
    testsupport::write_file(rules, "IF SUBJECT CONTAINS lottery WEIGHT 100\r\n");
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    run.command(166);
    HWND dialog = run.dialog("Content control");
    ASSERT_NE(dialog, nullptr);
    click(dialog, 101);
    HWND sheet = run.dialog("Editing Content Control Definition...");
    ASSERT_NE(sheet, nullptr);
    set_text(page(sheet, 0), 111, "Lottery mail");
    HWND tests = page(sheet, 2);
    set_text(tests, 105, rules);
    set_text(tests, 107, "50");
    HWND actions = page(sheet, 3);
    HWND combo = GetDlgItem(actions, 108);
    SendMessageA(combo, CB_SETCURSEL, 4, 0);  // move to a directory as a file
    // CB_SETCURSEL sends no notification of its own, so the page is told of the new choice by
    // hand.
    SendMessageA(actions, WM_COMMAND, MAKEWPARAM(108, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    set_text(actions, 110, quarantine);
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(sheet); }));
    click(dialog, IDOK);
    ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(testsupport::file_names(base.core.base.file("*.PNC")).size(), 1u);

    base.queue_submission("C1", "alice", "you won the lottery");
    base.queue_submission("C2", "alice", "minutes of the meeting");
    ASSERT_TRUE(base.wait_for_mail("alice", 1));
    ASSERT_TRUE(eventually([&] { return !testsupport::file_names(quarantine + "\\*").empty(); }, 30000));
    // The wait above ends at the first file; this pause lets a wrongly delivered message or a
    // second copy turn up before the counts are taken.
    Sleep(2000);
    ASSERT_EQ(base.mailbox("alice").size(), 1u);
    EXPECT_NE(testsupport::read_file(base.mail + "\\alice\\" + base.mailbox("alice")[0]).find("minutes of the meeting"),
              std::string::npos);
    std::vector<std::string> held = testsupport::file_names(quarantine + "\\*");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_NE(testsupport::read_file(quarantine + "\\" + held[0]).find("Subject: you won the lottery"), std::string::npos);
    EXPECT_EQ(run.close(), 0);
}

}  // namespace
