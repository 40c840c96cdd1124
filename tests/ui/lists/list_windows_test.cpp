// The mailing-list manager, its entry dialogs and the five-page settings
// sheet on the bench, driven as an administrator drives them, on the core's
// list table and files; pictures of the manager and every page.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "mailcore/store/lists/list_locks.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/lists/list_entry_dialog.h"
#include "mailcore/ui/lists/list_manager_window.h"
#include "mailcore/ui/lists/list_settings_sheet.h"
#include "mailcore/ui/lists/member_editor_dialog.h"
#include "tests/store/lists/list_fixture.h"
#include "tests/ui/support/window_bench.h"

using namespace listtest;

namespace {

// The first two tests check plain functions from tables of input and expected result: list names,
// membership paths and vacation dates. The rest share the ListWindows fixture, which loads two
// lists and a membership file into a scratch folder before each test. The manager test works
// inside WhileModal, with the dialogs it opens nested in further WhileModal calls. The sheet tests
// go through run_sheet, which hands the open sheet to a callback from a timer. Results are read
// from the list table and from the files, mostly after the window has closed.
TEST(ListEntry, NamesAndMembershipFilesAreCheckedInOrder) {
    struct {
        const char* name;
        const char* file;
        const char* error;
    } cases[] = {
        {"", "", "LISTERR3"},
        {"news", "", "LISTERR4"},
        {"caf\xe9", "C:\\lists\\cafe", "LISTERR2"},
        {"two words", "C:\\x", "LISTERR2"},
        {"a@b", "C:\\x", "LISTERR2"},
        {"line\r\nend", "C:\\x", "LISTERR2"},
        {"news", "lists\\news", "LISTERR5"},
        {"news", "\\\\server\\share\\news", nullptr},
        {"news-2026", "D:news", nullptr},
    };
    // A null error means the entry is accepted. With both fields empty the name is reported first,
    // so the order of the checks counts. A relative path such as lists\news is refused, while a
    // share path or a bare drive letter, as in D:news, is enough to pass.
    for (const auto& c : cases) {
        const char* error = list_entry_error(c.name, c.file);
        EXPECT_STREQ(error ? error : "ok", c.error ? c.error : "ok") << c.name << " " << c.file;
    }
    // Only a dot after the last backslash starts an extension: lists.old keeps its name and news
    // gains .mlf. An upper-case .MLF is rewritten in lower case.
    struct {
        const char* path;
        const char* expected;
    } extensions[] = {
        {"C:\\lists\\news.txt", "C:\\lists\\news.mlf"},
        {"C:\\lists.old\\news", "C:\\lists.old\\news.mlf"},
        {"C:\\lists\\news.MLF", "C:\\lists\\news.mlf"},
    };
    for (const auto& e : extensions) {
        char path[MAX_PATH];
        // The extension is changed in place, so each path is copied to a writable buffer first.
        std::snprintf(path, sizeof path, "%s", e.path);
        set_membership_extension(path, sizeof path);
        EXPECT_STREQ(path, e.expected);
    }
}

TEST(MemberEditor, VacationDatesNeedSixDigits) {
    packed_date date{};
    // Years count from 1900 and the two digits pick the century: 27 gives 127, which is 2027,
    // while 99 stays 99, which is 1999.
    EXPECT_EQ(parse_yymmdd(&date, "270315"), 1);
    EXPECT_EQ(date.year, 127);
    EXPECT_EQ(date.month, 3);
    EXPECT_EQ(date.day, 15);
    EXPECT_EQ(parse_yymmdd(&date, "991231"), 1);
    EXPECT_EQ(date.year, 99);
    EXPECT_EQ(parse_yymmdd(&date, "2703"), 0);
    // The month was 12 after the call before, so a refused text must also clear the date and not
    // leave the old one standing.
    EXPECT_EQ(date.month, 0);
}

class ListWindows : public ListSystem {
protected:
    void SetUp() override {
        ListSystem::SetUp();
        uibench::RegisterClasses();
        // The higher LIST_ID comes first on purpose: a new list must get 151, one above the
        // highest, and not 101, one above the last.
        load("club\n    FILE: " + dir.file("CLUB.mlf") + "\n    LIST_ID: 150\n    TITLE: The club\n"
             "    MODERATOR: first@x.org\n    MODERATOR: second@x.org\n    PASSWORD: modsecret\n\n"
             "news\n    FILE: " + dir.file("NEWS.mlf") + "\n    LIST_ID: 100\n");
        testsupport::write_file(dir.file("CLUB.mlf"),
                                "# Tolvane List Membership File for list 'club@lists.example'\r\n" +
                                    member("ann@x.org", "Ann") + member("bob@x.org", "Bob"));
    }
    // One membership row, its fields parted by tabs: the address is the second field and the name
    // the third. All other fields are the same for every member made here.
    static std::string member(const char* address, const char* name) {
        return std::string("A\t") + address + "\t" + name + "\t----------------\t2\t260101120000\t260301120000\t"
               "000000000000\t\t\r\n";
    }
    std::string members() { return testsupport::read_file(dir.file("CLUB.mlf")); }
};

// Runs a command of the dialog that opens the entry dialog, and fills it.
void name_list(HWND manager, int command, const std::string& name, const std::string& file) {
    // SendMessageA returns only when the entry dialog has closed, so the dialog is filled from the
    // second lambda while the call is still waiting.
    uibench::WhileModal([&] { return SendMessageA(manager, WM_COMMAND, command, 0); },
                        [&](HWND entry) {
                            uibench::SetEditText(entry, 101, name);
                            uibench::SetEditText(entry, 102, file);
                            uibench::Screenshot(entry, command == 125 ? "list-copy-dialog" : "list-entry-dialog");
                            uibench::ClickButton(entry, IDOK);
                        });
}

// Selects a list by typing its name into the manager's list.
void select_list(HWND manager, const char* name) {
    HWND list = GetDlgItem(manager, 112);
    // Clearing the type-ahead keeps letters typed for an earlier list from running on into this
    // name, as in "clubfriends".
    listselect_reset_type_ahead(list);
    uibench::Type(list, name);
}

TEST_F(ListWindows, ManagerAddsRenamesCopiesAndRemovesListsAndCloseWritesTheFile) {
    uibench::WhileModal([] { return edit_mailing_lists(); }, [&](HWND manager) {
        // The file is given as STAFF.txt but stored as STAFF.mlf, so the dialog applies the
        // extension rule tested above.
        name_list(manager, 120, "staff", dir.file("STAFF.txt"));
        list_definition staff = list("staff");
        EXPECT_STREQ(staff.file, dir.file("STAFF.mlf").c_str());
        EXPECT_EQ(staff.list_id, 151);  // after the highest, 150
        EXPECT_STREQ(staff.welcome, "Standard");
        EXPECT_EQ(staff.is_public, 1);
        uibench::Screenshot(manager, "list-manager");

        // Rename club; its members move with its file.
        select_list(manager, "club");
        name_list(manager, 121, "friends", dir.file("FRIENDS"));
        EXPECT_EQ(find_list(nullptr, "club", 0, nullptr, nullptr, nullptr), -1);
        EXPECT_NE(testsupport::read_file(dir.file("FRIENDS.mlf")).find("ann@x.org"), std::string::npos);
        EXPECT_STREQ(list("friends").title, "The club");

        // Copy it with moderators and only active members.
        current_list_copy_options().flags = COPY_MEMBERSHIP | COPY_MODERATORS | COPY_ACTIVE_ONLY;
        select_list(manager, "friends");
        name_list(manager, 125, "copy", dir.file("COPY.mlf"));
        list_definition copy = list("copy");
        EXPECT_STREQ(copy.moderator, "first@x.org");
        EXPECT_EQ(copy.list_id, 152);
        // The heading of the copied file must name the new list, not the one it was copied from.
        EXPECT_NE(testsupport::read_file(dir.file("COPY.mlf")).find("for list 'copy@lists.example'"),
                  std::string::npos);

        select_list(manager, "news");
        uibench::WhileModal([&] { return SendMessageA(manager, WM_COMMAND, 122, 0); },
                            [](HWND question) { uibench::ClickButton(question, IDYES); });
        EXPECT_EQ(find_list(nullptr, "news", 0, nullptr, nullptr, nullptr), -1);
        uibench::ClickButton(manager, IDOK);
    });
    // The file is read only after the manager has closed, as closing is what writes it. The
    // searches are case-sensitive, so "news" looks for the list's name and would not match
    // NEWS.mlf.
    std::string file = lists_file();
    EXPECT_NE(file.find("friends"), std::string::npos) << file;
    EXPECT_NE(file.find("staff"), std::string::npos) << file;
    EXPECT_NE(file.find("copy"), std::string::npos) << file;
    EXPECT_EQ(file.find("news"), std::string::npos) << file;
}

// Runs the sheet of the list with the steps done inside its loop. The
// steps end with OK or Cancel, which close the sheet only once they return,
// so the sheet is found by a timer of its own rather than as a plain modal
// dialog.
std::function<void(HWND)> g_steps;
// Keeps the steps to a single run and tells run_sheet afterwards whether the sheet was ever found.
bool g_steps_ran = false;

// Returning FALSE ends the enumeration at the first visible sheet; with no match the caller's
// handle stays null and the next tick tries again.
BOOL CALLBACK find_sheet(HWND window, LPARAM out) {
    if (uibench::WindowText(window) != "Mailing list settings" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

void CALLBACK sheet_tick(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND sheet = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_sheet, reinterpret_cast<LPARAM>(&sheet));
    if (!sheet || g_steps_ran) return;
    // The timer is stopped and the flag set before the steps run, because the steps pump messages
    // themselves and another tick would start them a second time inside the first.
    KillTimer(nullptr, timer);
    g_steps_ran = true;
    g_steps(sheet);
}

int run_sheet(const char* list, std::function<void(HWND)> steps) {
    g_steps = std::move(steps);
    g_steps_ran = false;
    // The timer belongs to no window, so its ticks are dispatched by the sheet's own message loop
    // while edit_list_settings blocks.
    UINT_PTR timer = SetTimer(nullptr, 0, 20, sheet_tick);
    int result = edit_list_settings(list);
    // Needed when the sheet never opened; after a normal run the tick has already stopped the
    // timer.
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_steps_ran) << "the sheet did not open";
    return result;
}

// Selects the first row of a list with the mouse.
void select_first(HWND list) { uibench::Click(list, 12, 5); }

// The index counts from 0, so "Page 5" in the tests is index 4. A page's window is made when the
// page is first shown, so the page is selected before its handle is asked for.
HWND page_at(HWND sheet, int index) {
    PropSheet_SetCurSel(sheet, nullptr, index);
    uibench::Pump();
    return PropSheet_GetCurrentPageHwnd(sheet);
}

TEST_F(ListWindows, SheetStoresEveryPageOnOkAndMemberEditsReachTheFile) {
    run_sheet("club", [&](HWND sheet) {
        const char* names[] = {"list-settings-general", "list-settings-access", "list-settings-distribution",
                               "list-settings-errors", "list-settings-membership"};
        for (int i = 0; i < 5; ++i) {
            HWND page = page_at(sheet, i);
            ASSERT_NE(page, nullptr);
            if (i == 4) select_first(GetDlgItem(page, 101));  // ann, with her details
            uibench::Screenshot(sheet, names[i]);
        }
        // Page 1: the first moderator moves down and so is primary no more.
        HWND general = page_at(sheet, 0);
        select_first(GetDlgItem(general, 111));
        uibench::ClickButton(general, 141);
        // Page 3: fan-out is kept within 1 to 32.
        HWND distribution = page_at(sheet, 2);
        uibench::SetEditText(distribution, 118, "50");
        // Page 5: ann leaves, cid joins.
        HWND membership = page_at(sheet, 4);
        // Relies on the selection made in the picture loop when i was 4; coming back to the page
        // keeps it.
        uibench::ClickButton(membership, 122);  // ann is selected
        uibench::WhileModal([&] { return SendMessageA(membership, WM_COMMAND, 120, 0); }, [](HWND editor) {
            uibench::SetEditText(editor, 103, "cid@x.org");
            uibench::SetEditText(editor, 101, "Cid");
            uibench::Screenshot(editor, "list-member-editor");
            uibench::ClickButton(editor, IDOK);
        });
        PropSheet_PressButton(sheet, PSBTN_OK);
    });
    list_definition club = list("club");
    EXPECT_STREQ(club.moderator, "second@x.org");
    EXPECT_EQ(club.fanout, 32);
    std::string text = members();
    EXPECT_EQ(text.find("ann@x.org"), std::string::npos) << text;
    EXPECT_NE(text.find("bob@x.org"), std::string::npos) << text;
    EXPECT_NE(text.find("A\tcid@x.org\tCid\t"), std::string::npos) << text;
    // A result of 1 means the lock could be taken, so the sheet has released its own. It is given
    // back at once.
    EXPECT_EQ(lock_list("club", 0), 1) << "the sheet left the list locked";
    unlock_list("club");
}

TEST_F(ListWindows, CancelKeepsTheFileAndAnAddressListIsRefused) {
    const std::string before = members();
    run_sheet("club", [&](HWND sheet) {
        HWND membership = page_at(sheet, 4);
        select_first(GetDlgItem(membership, 101));
        uibench::ClickButton(membership, 122);
        // Two addresses in one, or one with a line end, are no member.
        for (const char* bad : {"a@x.org,b@x.org", "a@x.org\r\nBcc: c@x.org"}) {
            uibench::WhileModal([&] { return SendMessageA(membership, WM_COMMAND, 120, 0); }, [&](HWND editor) {
                uibench::SetEditText(editor, 103, bad);
                // OK on a bad address opens a message box, and the click does not return until
                // that is closed, so it needs a WhileModal of its own inside the editor's.
                uibench::WhileModal([&] {
                    uibench::ClickButton(editor, IDOK);
                    return INT_PTR{0};
                },
                                    [](HWND message) { uibench::ClickButton(message, IDOK); });
                EXPECT_TRUE(IsWindowVisible(editor)) << "the editor stays open";
                // The refused editor is still open, and the outer WhileModal can't end until it is
                // closed.
                uibench::ClickButton(editor, IDCANCEL);
            });
        }
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    // Ann was removed on the page before Cancel, so an unchanged file shows that page edits are
    // held back until OK.
    EXPECT_EQ(members(), before);
    EXPECT_EQ(list("club").fanout, 1);
}

}  // namespace
