// The "Content control" dialog and the definition sheet, driven as the
// administrator does: a definition added through the four pages, reordered,
// disabled and deleted with its files.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/content_control/cc_definition.h"
#include "mailcore/ui/content_control/cc_definitions_dialog.h"
#include "tests/support/test_support.h"
#include "tests/ui/support/window_bench.h"

namespace {

// Ordinals start at one, so definition(1) is the top row. The pointer leads into the list itself
// and must not be used once that entry is deleted or the list released; it is null when there is
// no such entry.
cc_definition* definition(int ordinal) {
    list_node* node = dlist_at(cc_definition_list(), ordinal);
    return node ? static_cast<cc_definition*>(dlist_element(cc_definition_list(), node)) : nullptr;
}

// Index counts from zero, unlike the ordinals above. The page has to be selected before its window
// is asked for, since a property sheet creates a page only when it is first shown.
HWND page(HWND sheet, int index) {
    SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// The row is named by its list node, not by its position. The dialog is then told of the change
// directly, so that its buttons and information text follow the new row.
void select_row(HWND dialog, int ordinal) {
    SendDlgItemMessageA(dialog, 100, LDU_SELECT, LDU_SELECT_ONLY,
                        reinterpret_cast<LPARAM>(dlist_at(cc_definition_list(), ordinal)));
    SendMessageA(dialog, LDU_SELCHANGE, 0, 0);
}

TEST(ContentControlDialog, DefinitionsAreAddedEditedMovedAndDeletedWithTheirFiles) {
    uibench::RegisterClasses();
    testsupport::ScratchDir base;
    set_base_directory(base.path().c_str());
    // The definition list is shared by the whole process. It is emptied here and again at the end,
    // so neither earlier definitions nor these ones leak into another test.
    release_cc_definitions();
    // One definition there already, with an information file.
    cc_definition first{};
    first.flags = CC_ENABLED;
    std::strcpy(first.set_name, "Existing checks");
    // Only the path is set; EXIST.PNC itself is never written by the test. When it exists after
    // the first dialog, the dialog must have saved it.
    std::snprintf(first.path, sizeof first.path, "%s", base.file("EXIST.PNC").c_str());
    dlist_append(cc_definition_list(), &first, 0);
    testsupport::write_file(base.file("EXIST.PNC.INFO"), "Checks the old way.\r\nSecond line.\r\n");
    testsupport::write_file(base.file("LOTTERY.DAT"), "IF SUBJECT CONTAINS lottery WEIGHT 100\r\n");
    testsupport::write_file(base.file("BLACK.TXT"), "spam@far.example\r\n");
    std::string list_shot, sheet_shot;

    // The first function opens the modal dialog and the second works it while it is open. The
    // value that comes back is the dialog's own result, checked after it has closed.
    INT_PTR end = uibench::WhileModal([] { return INT_PTR{cc_definitions_dialog()}; }, [&](HWND dialog) {
        EXPECT_EQ(uibench::WindowText(dialog), "Content control");
        EXPECT_EQ(uibench::WindowText(GetDlgItem(dialog, 120)), "Checks the old way.\r\nSecond line.\r\n");
        EXPECT_EQ(uibench::WindowText(GetDlgItem(dialog, 106)), "D&isable");
        uibench::WhileModal(
            [&] {
                // The click opens the definition sheet and does not return while the sheet is up,
                // so it needs a modal bench of its own inside the first. Its result is of no
                // interest, hence the 0.
                uibench::ClickButton(dialog, 101);
                return INT_PTR{0};
            },
            [&](HWND sheet) {
                EXPECT_EQ(uibench::WindowText(sheet), "Editing Content Control Definition...");
                HWND general = page(sheet, 0);
                uibench::SetEditText(general, 111, "Lottery mail");
                EXPECT_EQ(IsDlgButtonChecked(general, 115), BST_UNCHECKED);
                uibench::ClickButton(general, 122);  // only mail from the Internet
                HWND exceptions = page(sheet, 1);
                uibench::SetEditText(exceptions, 101, "BLACK.TXT");
                HWND tests = page(sheet, 2);
                // A new definition starts with 50. Replacing it with 80 shows later, in
                // made.trigger, that the edited value was stored and not the default.
                EXPECT_EQ(uibench::WindowText(GetDlgItem(tests, 107)), "50");
                uibench::SetEditText(tests, 105, base.file("LOTTERY.DAT"));
                uibench::SetEditText(tests, 107, "80");
                HWND actions = page(sheet, 3);
                HWND combo = GetDlgItem(actions, 108);
                EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 6);
                // Typed only to be lost: switching to the move action must clear a parameter that
                // was meant for another action.
                uibench::SetEditText(actions, 110, "typed before");
                SendMessageA(combo, CB_SETCURSEL, 4, 0);
                // Setting a combo box selection by message does not notify its parent, so the
                // notification a user's choice would cause is sent by hand. Without it the page
                // would not switch its controls.
                SendMessageA(actions, WM_COMMAND, MAKEWPARAM(108, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                // Moving to a directory: the folder comes from "Set...", not typing.
                EXPECT_EQ(uibench::WindowText(GetDlgItem(actions, 110)), "");
                EXPECT_TRUE(GetWindowLongA(GetDlgItem(actions, 110), GWL_STYLE) & ES_READONLY);
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(actions, 112)));
                // The field is read-only to typing but still accepts text from the program, which
                // takes the place of choosing a folder.
                SetDlgItemTextA(actions, 110, "C:\\quarantine");
                uibench::ClickButton(actions, 142);
                sheet_shot = uibench::Screenshot(sheet, "content-control-sheet");
                uibench::ClickButton(sheet, IDOK);
                // A sheet's loop ends at its next message; the bench wants
                // it gone now.
                ShowWindow(sheet, SW_HIDE);
            });
        ASSERT_EQ(cc_definition_list()->count, 2);
        // Up on the first one beeps; the new one goes up and is disabled.
        select_row(dialog, 1);
        uibench::ClickButton(dialog, 103);
        EXPECT_STREQ(definition(1)->set_name, "Existing checks");
        select_row(dialog, 2);
        uibench::ClickButton(dialog, 103);
        // Moving up swapped the two rows, and the moved definition stays selected. The information
        // text and the disable button below therefore concern "Lottery mail", now at ordinal 1.
        EXPECT_STREQ(definition(1)->set_name, "Lottery mail");
        EXPECT_EQ(uibench::WindowText(GetDlgItem(dialog, 120)), "No information is available for this definition.\r\n");
        uibench::ClickButton(dialog, 106);
        // Lets messages still in the queue run before the button's new caption is read.
        uibench::Pump();
        EXPECT_EQ(uibench::WindowText(GetDlgItem(dialog, 106)), "E&nable");
        list_shot = uibench::Screenshot(dialog, "content-control-dialog");
        uibench::ClickButton(dialog, 1);
    });
    EXPECT_EQ(end, 1);
    EXPECT_FALSE(list_shot.empty());
    EXPECT_FALSE(sheet_shot.empty());
    // A reference into the list, not a copy, so it holds only until the definition is deleted
    // further down.
    const cc_definition& made = *definition(1);
    EXPECT_STREQ(made.set_name, "Lottery mail");
    EXPECT_EQ(made.flags & CC_ENABLED, 0u);
    EXPECT_EQ(made.flags & CC_DIAGNOSTIC_HEADER, static_cast<uint32_t>(CC_DIAGNOSTIC_HEADER));
    EXPECT_EQ(made.apply_to, CC_APPLY_NON_LOCAL);
    EXPECT_STREQ(made.blacklist, "BLACK.TXT");
    EXPECT_EQ(made.rule_file, base.file("LOTTERY.DAT"));
    EXPECT_EQ(made.trigger, 80);
    EXPECT_EQ(made.action, CC_ACTION_MOVE);
    EXPECT_STREQ(made.parameter, "C:\\quarantine");
    // "Done" after a change saved both definitions in their new order.
    ASSERT_TRUE(testsupport::file_exists(made.path));
    // Reads the file into a fresh structure, so the values come from disk and not from the list.
    // The saved order counts from zero: the row at ordinal 1 has order 0.
    cc_definition read{};
    ASSERT_GT(read_cc_definition_file(made.path, &read), 0);
    EXPECT_STREQ(read.set_name, "Lottery mail");
    EXPECT_EQ(read.order, 0);
    EXPECT_TRUE(testsupport::file_exists(base.file("EXIST.PNC")));

    // Delete with the blacklist: the list file and the .PNC go, the rule file stays.
    std::string made_path = made.path;
    uibench::WhileModal([] { return INT_PTR{cc_definitions_dialog()}; }, [&](HWND dialog) {
        select_row(dialog, 1);
        uibench::WhileModal(
            [&] {
                // The delete button opens a question that is modal in turn. The number 102 is used
                // twice: here for the button in the main dialog, and below for the choice in the
                // question to delete the blacklist too.
                uibench::ClickButton(dialog, 102);
                return INT_PTR{0};
            },
            [&](HWND ask) {
                EXPECT_EQ(uibench::WindowText(ask), " Delete content control definition ");
                uibench::ClickButton(ask, 102);
                uibench::ClickButton(ask, IDOK);
            });
        // Leaves by the other button than before. The deletion took effect when the question was
        // confirmed, and this does not bring the definition back.
        uibench::ClickButton(dialog, 2);
    });
    ASSERT_EQ(cc_definition_list()->count, 1);
    EXPECT_STREQ(definition(1)->set_name, "Existing checks");
    EXPECT_FALSE(testsupport::file_exists(made_path));
    EXPECT_FALSE(testsupport::file_exists(base.file("BLACK.TXT")));
    // The rule file was named in the deleted definition just like the blacklist, but the deletion
    // must leave it in place.
    EXPECT_TRUE(testsupport::file_exists(base.file("LOTTERY.DAT")));
    release_cc_definitions();
}

}  // namespace
