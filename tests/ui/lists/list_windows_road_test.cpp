// The mailing-list windows of the real tolvane.exe, driven as an
// administrator drives them: a list made in the manager receives and
// distributes mail, members added and removed in the settings sheet get the
// next message or do not, and a subscription the robot makes while the
// sheet is open survives the sheet's OK.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/ui/desktop/desktop_core.h"

namespace {

constexpr int kManagerAdd = 120;
constexpr int kManagerSettings = 130;
constexpr int kManagerImport = 1100;
constexpr int kMemberAdd = 120;
constexpr int kMemberRemove = 122;
constexpr int kMemberList = 101;
constexpr int kMemberAddress = 103;
constexpr int kMemberName = 101;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A base with the lists file, the robot and users alice, bob, carol, dave.
struct list_base : desktop_base {
    std::string lists = core.base.file("LISTS.TOL");
    list_base() {
        // The base's own settings name its folders, known only once it is made.
        std::string ini = testsupport::read_file(core.base.file("TOLVANE.INI"));
        ini.replace(ini.find("[Domains]"), 0,
                    "LISTFILE: " + lists + "\r\nSCRATCH: " + core.base.file("SCRATCH") +
                        "\r\n\r\n[Quillon]\r\nQUILLON: robot\r\nHELPFILE: " + core.base.file("HELP.TXT") +
                        "\r\nNOTIFY: " + core.base.file("NOTIFY") + "\r\n\r\n");
        testsupport::write_file(core.base.file("TOLVANE.INI"), ini);
        for (const char* folder : {"SCRATCH", "NOTIFY"}) CreateDirectoryA(core.base.file(folder).c_str(), nullptr);
        for (const char* user : {"carol", "dave"}) CreateDirectoryA((mail + "\\" + user).c_str(), nullptr);
        testsupport::write_file(mail + "\\ZEPHML.USR",
                                "U;alice;Alice Example\r\nU;bob;Bob Example\r\nU;carol;Carol Example\r\n"
                                "U;dave;Dave Example\r\n");
        testsupport::write_file(core.base.file("HELP.TXT"), "Robot help.\r\n");
        testsupport::write_file(lists, "");
        testsupport::write_file(core.base.file("TOLVANE.VIF"), "List_Version: 100\r\n");
    }
    void post(const std::string& name, const std::string& sender, const std::string& list,
              const std::string& subject) const {
        testsupport::write_file(core.queue() + "\\" + name + ".101",
                                "$$ " + sender + "\r\nT " + list + "\r\n\r\nFrom: " + sender + "\r\nTo: " + list +
                                    "\r\nSubject: " + subject + "\r\n\r\nFor the list.\r\n");
    }
    std::string members(const std::string& list) const { return testsupport::read_file(core.base.file(list) + ".mlf"); }
    // The messages in a user's mailbox whose text holds the subject.
    int copies(const std::string& user, const std::string& subject) const {
        int found = 0;
        for (const std::string& name : mailbox(user))
            found += has(testsupport::read_file(mail + "\\" + user + "\\" + name), subject);
        return found;
    }
};

// Posts a command to a dialog (as its button does) and returns the dialog it
// opens.
HWND open_from(const desktop_run& run, HWND owner, int command, const std::string& caption) {
    PostMessageA(owner, WM_COMMAND, command, 0);
    return run.dialog(caption);
}

bool gone(HWND window) {
    return eventually([&] { return !IsWindow(window) || !IsWindowVisible(window); });
}

// Makes a list in the manager, named and filed as given; the manager stays
// open with the new list selected.
void add_list(const desktop_run& run, HWND manager, const std::string& name, const std::string& file) {
    HWND entry = open_from(run, manager, kManagerAdd, "Mailing list");
    ASSERT_NE(entry, nullptr);
    set_text(entry, 101, name);
    set_text(entry, 102, file);
    click(entry, IDOK);
    ASSERT_TRUE(gone(entry));
}

// The membership page of the sheet opened from the manager's selection.
HWND membership_page(const desktop_run& run, HWND manager, HWND* sheet_out) {
    HWND sheet = open_from(run, manager, kManagerSettings, "Mailing list settings");
    if (!sheet) return nullptr;
    *sheet_out = sheet;
    SendMessageA(sheet, PSM_SETCURSEL, 4, 0);
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

void add_member(const desktop_run& run, HWND page, const std::string& address, const std::string& name) {
    HWND editor = open_from(run, page, kMemberAdd, "Edit subscriber's list membership settings");
    ASSERT_NE(editor, nullptr);
    set_text(editor, kMemberAddress, address);
    set_text(editor, kMemberName, name);
    click(editor, IDOK);
    ASSERT_TRUE(gone(editor));
}

// Selects the first row of a list as a click on it does.
void select_first(HWND list) {
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 5));
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(12, 5));
}

TEST(ListWindowsRoad, ListMadeInTheManagerDistributesAndSheetEditsReachTheNextMessage) {
    list_base base;
    const std::string addresses = base.core.base.file("OLDLIST.TXT");
    testsupport::write_file(addresses, "alice@test.example\r\nBob <bob@test.example>\r\n");
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    run.command(151);
    HWND manager = run.dialog("Mailing lists");
    ASSERT_NE(manager, nullptr);
    add_list(run, manager, "news", base.core.base.file("NEWS.txt"));

    // The old address file, through the list's pop-up menu command.
    HWND open = open_from(run, manager, kManagerImport, "Please locate the old-version membership file");
    ASSERT_NE(open, nullptr);
    HWND name = GetDlgItem(open, 1148);  // the explorer-style file name box
    if (!name) name = GetDlgItem(open, 1152);
    SetWindowTextA(name, addresses.c_str());
    click(open, IDOK);
    ASSERT_TRUE(eventually([&] { return has(base.members("NEWS"), "bob@test.example"); })) << base.members("NEWS");
    EXPECT_TRUE(has(base.members("NEWS"), "alice@test.example"));

    click(manager, IDOK);  // Close
    ASSERT_TRUE(gone(manager));
    std::string lists = testsupport::read_file(base.lists);
    EXPECT_TRUE(has(lists, "news\r\n")) << lists;
    EXPECT_TRUE(has(lists, "NEWS.mlf")) << lists;

    base.post("FIRST", "carol@test.example", "news@test.example", "first-posting");
    ASSERT_TRUE(eventually([&] { return base.copies("alice", "first-posting") && base.copies("bob", "first-posting"); },
                           30000));

    // The sheet: carol joins, alice leaves.
    run.command(151);
    manager = run.dialog("Mailing lists");
    ASSERT_NE(manager, nullptr);
    select_first(GetDlgItem(manager, 112));
    HWND sheet = nullptr;
    HWND page = membership_page(run, manager, &sheet);
    ASSERT_NE(page, nullptr);
    add_member(run, page, "carol@test.example", "Carol");
    select_first(GetDlgItem(page, kMemberList));
    PostMessageA(page, WM_COMMAND, kMemberRemove, 0);
    Sleep(300);
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    ASSERT_TRUE(gone(sheet));
    click(manager, IDOK);
    ASSERT_TRUE(gone(manager));
    std::string members = base.members("NEWS");
    EXPECT_TRUE(has(members, "carol@test.example\tCarol")) << members;
    EXPECT_FALSE(has(members, "alice@test.example")) << members;

    base.post("SECOND", "dave@test.example", "news@test.example", "second-posting");
    ASSERT_TRUE(eventually([&] { return base.copies("carol", "second-posting") && base.copies("bob", "second-posting"); },
                           30000));
    Sleep(3000);  // a copy for alice would have come with the others
    EXPECT_EQ(base.copies("alice", "second-posting"), 0);
    EXPECT_EQ(run.close(), 0);
}

TEST(ListWindowsRoad, RobotSubscriptionWhileTheSheetIsOpenSurvivesItsOk) {
    list_base base;
    testsupport::write_file(base.lists, "club\r\n    FILE: " + base.core.base.file("CLUB.mlf") +
                                            "\r\n    LIST_ID: 100\r\n    PUBLIC: Y\r\n");
    testsupport::write_file(base.core.base.file("CLUB.mlf"),
                            "# Tolvane List Membership File for list 'club@test.example'\r\n"
                            "A\talice@test.example\tAlice\t----------------\t0\t261201000000\t000000000000\t"
                            "000000000000\t\t\r\n");
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    run.command(151);
    HWND manager = run.dialog("Mailing lists");
    ASSERT_NE(manager, nullptr);
    select_first(GetDlgItem(manager, 112));
    HWND sheet = nullptr;
    HWND page = membership_page(run, manager, &sheet);
    ASSERT_NE(page, nullptr);

    // dave subscribes through the robot while the sheet shows the members.
    testsupport::write_file(base.core.queue() + "\\DAVE.101",
                            "$$ dave@test.example\r\nT robot@test.example\r\n\r\nFrom: dave@test.example\r\n"
                            "To: robot@test.example\r\nSubject: join\r\n\r\nSUBSCRIBE club Dave\r\n");
    ASSERT_TRUE(eventually([&] { return has(base.members("CLUB"), "dave@test.example"); }, 30000))
        << base.members("CLUB");

    add_member(run, page, "bob@test.example", "Bob");
    PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    ASSERT_TRUE(gone(sheet));
    click(manager, IDOK);
    ASSERT_TRUE(gone(manager));
    std::string members = base.members("CLUB");
    EXPECT_TRUE(has(members, "dave@test.example")) << members;
    EXPECT_TRUE(has(members, "bob@test.example\tBob")) << members;
    EXPECT_TRUE(has(members, "alice@test.example")) << members;

    base.post("NEXT", "carol@test.example", "club@test.example", "club-posting");
    EXPECT_TRUE(eventually([&] {
        return base.copies("alice", "club-posting") && base.copies("bob", "club-posting") &&
               base.copies("dave", "club-posting");
    }, 30000));
    EXPECT_EQ(run.close(), 0);
}

}  // namespace
