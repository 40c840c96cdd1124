// The rule-file editor: the rule file in the rich-text editor, the syntax
// check that puts the caret on the bad line and names it, Save with its
// .BAK copy, and find and replace in the editor.
#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <string>

#include "mailcore/ui/content_control/cc_rule_editor.h"
#include "mailcore/ui/rich_edit/rich_edit.h"
#include "mailcore/ui/rich_edit/rich_edit_search.h"
#include "tests/support/test_support.h"
#include "tests/ui/support/window_bench.h"

namespace {

// Runs the rule-file editor on scratch files inside a modal loop, where a second function works
// the dialog and closes it with a button. The result of the call and the files on disk are
// compared afterwards: 1 and new contents after OK, 0 and an untouched file after Cancel. Message
// boxes opened by the dialog are handled by a modal loop nested in the first. The last test covers
// the answers for a wrong window and an empty path.
const char kGoodRules[] =
    "IF SUBJECT CONTAINS lottery WEIGHT 100\r\n"
    "IF BODY HAS cheap,pills WEIGHT 10 AND SENDER CONTAINS example WEIGHT 5\r\n";

// The text and caption of the message box the click opens, answered with OK.
std::pair<std::string, std::string> box_after_click(HWND dialog, int button) {
    std::pair<std::string, std::string> seen;
    // The click does not return until the box is closed, so the box has to be read and answered by
    // the second function while the first is still waiting.
    uibench::WhileModal(
        [&] {
            uibench::ClickButton(dialog, button);
            return INT_PTR{0};
        },
        [&](HWND box) {
            seen.second = uibench::WindowText(box);
            for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                char name[32] = "";
                GetClassNameA(child, name, sizeof name);
                std::string text = uibench::WindowText(child);
                // A message box can hold more than one Static, such as the one for its icon, so
                // the longest text is taken as the message.
                if (lstrcmpiA(name, "Static") == 0 && text.size() > seen.first.size()) seen.first = text;
            }
            SendMessageA(box, WM_COMMAND, IDOK, 0);
        });
    return seen;
}

// Counts lines from 0, so the line that a message calls 7 is 6 here. With a selection, it is the
// line where the selection starts.
int caret_line(HWND editor) {
    CHARRANGE range{};
    SendMessageA(editor, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return static_cast<int>(SendMessageA(editor, EM_EXLINEFROMCHAR, 0, range.cpMin));
}

TEST(RuleFileEditor, SyntaxCheckNamesTheBadLineAndSaveKeepsABackup) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("RULES.DAT");
    std::string bad;
    for (int i = 1; i <= 6; ++i) bad += "IF SUBJECT CONTAINS word" + std::to_string(i) + " WEIGHT 1\r\n";
    bad += "IF SUBJECT SOUNDSLIKE lottery WEIGHT 100\r\n";
    testsupport::write_file(path, bad);
    std::string shot;

    INT_PTR saved = uibench::WhileModal([&] { return INT_PTR{edit_cc_rule_file(path.c_str())}; }, [&](HWND dialog) {
        EXPECT_EQ(uibench::WindowText(dialog), "Edit content control rule list  - RULES.DAT");
        HWND editor = GetDlgItem(dialog, 101);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(GetFocus(), editor);
        auto [text, caption] = box_after_click(dialog, 107);
        EXPECT_EQ(caption, "Syntax error");
        EXPECT_NE(text.find("Expected MATCHES, HAS, HASALL or CONTAINS"), std::string::npos) << text;
        EXPECT_NE(text.find("Line 7, column"), std::string::npos) << text;
        EXPECT_EQ(caret_line(editor), 6);

        // Mended with replace, the check passes.
        EXPECT_EQ(rich_edit_replace_all(editor, "SOUNDSLIKE", "CONTAINS", false), 1);
        std::tie(text, caption) = box_after_click(dialog, 107);
        EXPECT_EQ(caption, "Syntax check complete");
        EXPECT_EQ(text, "No syntax errors found.");
        // Find goes on from the caret and wraps round once.
        SendMessageA(editor, EM_SETSEL, 0, 0);
        ASSERT_TRUE(rich_edit_find_next(editor, "word6", true));
        EXPECT_EQ(caret_line(editor), 5);
        EXPECT_TRUE(rich_edit_find_next(editor, "word1", true));
        EXPECT_EQ(caret_line(editor), 0);
        EXPECT_FALSE(rich_edit_find_next(editor, "absent", true));
        shot = uibench::Screenshot(dialog, "content-control-rule-editor");
        uibench::ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(shot.empty());
    std::string mended = bad;
    // 10 is the length of "SOUNDSLIKE". The file must hold the mended text, and the backup the
    // text from before the save.
    mended.replace(mended.find("SOUNDSLIKE"), 10, "CONTAINS");
    EXPECT_EQ(testsupport::read_file(path), mended);
    EXPECT_EQ(testsupport::read_file(dir.file("RULES.BAK")), bad);

    // A good file is accepted as it is; Cancel writes nothing.
    testsupport::write_file(path, kGoodRules);
    saved = uibench::WhileModal([&] { return INT_PTR{edit_cc_rule_file(path.c_str())}; }, [&](HWND dialog) {
        auto [text, caption] = box_after_click(dialog, 107);
        EXPECT_EQ(text, "No syntax errors found.");
        // The text is altered before Cancel, so that an unchanged file shows the edit was dropped
        // and not that there was nothing to write.
        SetWindowTextA(GetDlgItem(dialog, 101), "changed");
        uibench::ClickButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(testsupport::read_file(path), kGoodRules);
}

TEST(RichEditWrappers, RefuseWindowsThatAreNotTheEditor) {
    // A button is a real window of the wrong class; the null handle below covers the case of no
    // window.
    HWND button = CreateWindowA("BUTTON", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rich_edit_read_file(button, "x"), -1);
    EXPECT_EQ(rich_edit_save_file(nullptr, "x"), -1);
    EXPECT_EQ(rich_edit_set_cursor(button, 0, 0, 0), -1);
    DestroyWindow(button);
    EXPECT_EQ(edit_cc_rule_file(""), 0);
}

}  // namespace
