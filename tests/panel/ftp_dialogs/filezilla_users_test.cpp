/*
 * Drives the FTP users dialog and its new-user dialog through their controls and judges them by
 * the settings file they leave behind. The fixture writes the sample settings to a scratch
 * location, shows the dialog on it and hides it after the test. A test then chooses a row, edits
 * controls and clicks, and compares the file with the sample text changed only in the intended
 * places. Edits of a user or its folders stay in the dialog's document until Button3 saves, while
 * deleting and creating a user reach the file without that click.
 */
#include <gtest/gtest.h>

#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/ftp/filezilla_userrights.h"
#include "panel/dialogs/ftp/filezilla_userrights_newuser.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/ftp_dialogs/ftp_fixture.h"
#include "tests/panel/panel_test_support.h"

using ftptest::Changed;
using ftptest::SettingsXml;
using paneltest::app;
using paneltest::wide;

namespace {

// The settings file has to exist before the dialog is shown, because showing is when the dialog
// reads it. ChooseDirectory is replaced so that no folder picker opens. Its lambda captures this
// and reads chosen_ at the moment of the click, so a test can set a new folder before each click.
class FtpUsers : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::write_file(file_, SettingsXml());
        dialog_.ChooseDirectory = [this] { return chosen_; };
        bench_.Show(dialog_);
    }
    void TearDown() override { bench_.Hide(dialog_); }
    std::string file() { return testsupport::read_file(file_); }
    // Collects only the first column, top to bottom, so comparing with a vector checks names,
    // count and order at once.
    std::vector<std::wstring> rows(formkit::Control& list) {
        std::vector<std::wstring> out;
        for (int row = 0; row < list.row_count(); ++row) out.push_back(list.cell(row, 0));
        return out;
    }
    // Edits one value inside anna's record. The anchor must end with from, since the replacement
    // is the anchor without its last from.size() characters, plus to. With the anchor "IP
    // Limit">0, from 0 and to 4, the text becomes "IP Limit">4. The search starts at anna's
    // opening tag, so the group's option of the same name, which stands earlier in the file, is
    // passed over.
    std::string in_anna(const std::string& anchor, const std::string& from, const std::string& to,
                        const std::string& text) {
        return Changed(text, "<User Name=\"anna\">", anchor, anchor.substr(0, anchor.size() - from.size()) + to);
    }

    // Page captions the tab control shows while no user is chosen; choosing one swaps them for the
    // three account pages.
    std::vector<std::wstring> empty_page() const { return {dialog_.TabSheetEmpty.text()}; }
    std::vector<std::wstring> account_pages() const {
        return {dialog_.TabSheet1.text(), dialog_.TabSheet2.text(), dialog_.TabSheet3.text()};
    }

    // Members are built in this order, and both dialog_ and file_ need bench_ in their
    // initialisers, so it has to stay first.
    bench::DialogBench bench_;
    TFileillaUserrights dialog_{app(), bench_.main()};
    std::string file_ = bench_.path("filezilla\\FileZilla Server.xml");
    std::optional<std::wstring> chosen_;
};

TEST_F(FtpUsers, ShowsTheChosenUserAndSavesExactlyItsEdits) {
    EXPECT_EQ(rows(dialog_.ListView1), (std::vector<std::wstring>{L"anna", wide(ftptest::kHostileName)}));
    EXPECT_EQ(bench_.Tabs(dialog_.PageControl1), empty_page());
    EXPECT_TRUE(dialog_.Label3.visible());
    EXPECT_FALSE(dialog_.CheckBox1.visible());
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, L"anna"));
    EXPECT_EQ(bench_.Tabs(dialog_.PageControl1), account_pages());
    EXPECT_FALSE(dialog_.Label3.visible());
    EXPECT_TRUE(dialog_.CheckBox1.visible());
    EXPECT_TRUE(dialog_.CheckBox1.checked());
    // The edit holds a fixed filler in place of the password, as the file has only a digest.
    // PasswordEdited stays false until something is typed.
    EXPECT_EQ(dialog_.Edit1.text(), L"XXXXX");
    EXPECT_FALSE(dialog_.PasswordEdited());
    EXPECT_EQ(dialog_.ComboBox1.item(dialog_.ComboBox1.item_index()), L"Staff") << "group names match ignoring case";
    EXPECT_EQ(rows(dialog_.ListView2), (std::vector<std::wstring>{L"C:\\ftp\\anna"}));
    // The radio buttons follow the numbers in SpeedLimits: anna's DlType 2 selects RadioButton3
    // and her UlType 0 selects RadioButton4.
    EXPECT_TRUE(dialog_.RadioButton3.checked());
    EXPECT_EQ(dialog_.Edit4.text(), L"77");
    EXPECT_TRUE(dialog_.RadioButton4.checked());
    bench_.Screenshot(dialog_, "filezilla_userrights");

    // From here on the controls are changed on several pages before the one save, which shows that
    // switching pages loses no edit.
    bench_.Type(dialog_.Edit1, L"n3w pass");
    bench_.Click(dialog_.CheckBox1);
    bench_.Type(dialog_.Edit3, L"4");
    dialog_.show_tab_sheet(dialog_.TabSheet3);
    ASSERT_TRUE(bench_.Click(dialog_.RadioButton2));
    EXPECT_FALSE(dialog_.RadioButton3.checked());
    EXPECT_TRUE(dialog_.RadioButton4.checked()) << "the upload choice is a group of its own";
    ASSERT_TRUE(bench_.Click(dialog_.CheckBox12));
    dialog_.show_tab_sheet(dialog_.TabSheet2);
    // The rights boxes show the rights of the chosen folder, so its row has to be chosen before
    // CheckBox3 can stand for that folder's FileWrite.
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView2, L"C:\\ftp\\anna"));
    EXPECT_TRUE(dialog_.CheckBox3.checked());
    ASSERT_TRUE(bench_.Click(dialog_.CheckBox3));
    bench_.Click(dialog_.Button3);

    // The expected text is built from the sample by one replacement per edit, each working on the
    // result of the one before. A byte that changes anywhere else, in another user or in an option
    // such as ForceSsl, makes the comparison fail.
    std::string expected = SettingsXml();
    expected = in_anna("5ebe2294ecd0e0f08eab7690d2a6ee69", "5ebe2294ecd0e0f08eab7690d2a6ee69",
                       "008a142d3600499d0dcdc7ca56eba4f2", expected);
    // The test never touches the group. The spelling still changes from staff to Staff, because
    // saving writes the name as the group list has it.
    expected = in_anna("\"Group\">staff", "staff", "Staff", expected);
    expected = in_anna("\"IP Limit\">0", "0", "4", expected);
    expected = in_anna("\"Enabled\">1", "1", "0", expected);
    expected = in_anna("\"FileWrite\">1", "1", "0", expected);
    // RadioButton2 stands for DlType 1. DlLimit keeps its 77, since choosing another type does not
    // clear the rate.
    expected = in_anna("DlType=\"2\"", "2\"", "1\"", expected);
    expected = in_anna("ServerUlLimitBypass=\"0\"", "0\"", "1\"", expected);
    EXPECT_EQ(file(), expected);
}

// A speed type the dialog does not know selects nothing, and the rate shown
// is the user's own: saving that user unchanged leaves the file as it was.
TEST_F(FtpUsers, NothingCarriesOverFromThePreviousUser) {
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, L"anna"));
    // Anna is chosen first so that there is something to carry over: RadioButton3, the rate 77, a
    // group and a folder row. The second user has DlType 7, rate 5, no group and no folders.
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, wide(ftptest::kHostileName)));
    EXPECT_FALSE(dialog_.RadioButton1.checked() || dialog_.RadioButton2.checked() || dialog_.RadioButton3.checked());
    EXPECT_EQ(dialog_.Edit4.text(), L"5");
    EXPECT_TRUE(dialog_.RadioButton5.checked());
    EXPECT_FALSE(dialog_.CheckBox1.checked());
    EXPECT_TRUE(dialog_.CheckBox10.checked());
    // An empty Group option selects the first entry. Saving has to turn that entry back into the
    // empty element for the file to stay the same.
    EXPECT_EQ(dialog_.ComboBox1.item_index(), 0);
    EXPECT_TRUE(rows(dialog_.ListView2).empty());
    bench_.Click(dialog_.Button3);
    EXPECT_EQ(file(), SettingsXml());
}

// Added folders are read-only entries; the home mark is on one folder only.
TEST_F(FtpUsers, DirectoriesAreAddedMarkedAndRemoved) {
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, L"anna"));
    chosen_ = L"D:\\pub\\";
    dialog_.show_tab_sheet(dialog_.TabSheet2);
    ASSERT_TRUE(bench_.Click(dialog_.Hinzufuegen));
    EXPECT_EQ(rows(dialog_.ListView2), (std::vector<std::wstring>{L"C:\\ftp\\anna", L"D:\\pub"}));
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView2, L"D:\\pub"));
    // This matches the rights a new folder record gets: FileRead, DirList and DirSubdirs are on,
    // and the other five are off.
    EXPECT_TRUE(dialog_.CheckBox2.checked() && dialog_.CheckBox8.checked() && dialog_.CheckBox9.checked());
    EXPECT_FALSE(dialog_.CheckBox3.checked() || dialog_.CheckBox4.checked() || dialog_.CheckBox5.checked() ||
                 dialog_.CheckBox6.checked() || dialog_.CheckBox7.checked());
    // The node is a handle into the dialog's live document, not a copy, so later checks through it
    // see changes that are not yet saved.
    pugi::xml_node anna = dialog_.Document()->User(L"anna");
    EXPECT_FALSE(ftp::OptionOn(ftp::Directory(anna, L"D:\\pub"), L"IsHome")) << "anna has her home already";

    // The same folder in other letter case counts as a duplicate: it brings a message and adds no
    // row.
    chosen_ = L"d:\\PUB";
    bench_.Click(dialog_.Hinzufuegen);
    EXPECT_NE(bench_.BoxTexts().find("bereits eingetragen"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(dialog_.ListView2.row_count(), 2);

    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView2, L"D:\\pub"));
    // Setting the home mark also has to clear it on the folder that had it. Both folders are
    // checked before the old home is removed.
    ASSERT_TRUE(dialog_.PopupMenu1.choose(L"AlsHeimverzeichnisfestlegen1"));
    EXPECT_TRUE(ftp::OptionOn(ftp::Directory(anna, L"D:\\pub"), L"IsHome"));
    EXPECT_FALSE(ftp::OptionOn(ftp::Directory(anna, L"C:\\ftp\\anna"), L"IsHome"));
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView2, L"C:\\ftp\\anna"));
    ASSERT_TRUE(bench_.Click(dialog_.Button4));
    EXPECT_EQ(rows(dialog_.ListView2), (std::vector<std::wstring>{L"D:\\pub"}));
    EXPECT_EQ(file(), SettingsXml()) << "nothing is saved before Speichern";

    bench_.Click(dialog_.Button3);
    // The file is loaded afresh, so these checks see what reached the disk and not what the dialog
    // holds in memory.
    ftp::SettingsFile saved(paneltest::wide(file_));
    anna = saved.User(L"anna");
    EXPECT_EQ(ftp::Directories(anna), (std::vector<std::wstring>{L"D:\\pub"}));
    EXPECT_TRUE(ftp::OptionOn(ftp::Directory(anna, L"D:\\pub"), L"IsHome"));
    // Everything before anna's tag, the settings and the groups included, must come back byte for
    // byte.
    const std::string before_anna = SettingsXml().substr(0, SettingsXml().find("<User Name=\"anna\">"));
    EXPECT_EQ(file().substr(0, before_anna.size()), before_anna);
}

TEST_F(FtpUsers, DeletingNeedsAChoiceAndRemovesOnlyThatUser) {
    bench_.Click(dialog_.Button2);
    EXPECT_NE(bench_.BoxTexts().find("Bitte vorher Nutzer ausw"), std::string::npos);
    EXPECT_EQ(file(), SettingsXml());
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, wide(ftptest::kHostileName)));
    bench_.Click(dialog_.Button2);
    EXPECT_EQ(rows(dialog_.ListView1), (std::vector<std::wstring>{L"anna"}));
    EXPECT_EQ(bench_.Tabs(dialog_.PageControl1), empty_page());
    EXPECT_FALSE(dialog_.CheckBox1.visible());
    const std::string text = file();
    // This part of the name occurs nowhere else in the sample, so its absence shows that the
    // record is gone.
    EXPECT_EQ(text.find("brien"), std::string::npos);
    // The file holds the name with its quote escaped, so the search uses that form. The cut
    // includes the indentation, which leaves the text up to the end of anna's record.
    const std::string anna_block = SettingsXml().substr(0, SettingsXml().find("        <User Name=\"o&quot;"));
    EXPECT_EQ(text.substr(0, anna_block.size()), anna_block);
}

TEST_F(FtpUsers, ADamagedFileIsReportedAndKept) {
    bench_.Hide(dialog_);
    // The first Enabled option belongs to the group, so the cut leaves several elements open and
    // no user in the text. SetUp has already shown the dialog with the good file, hence the hide
    // and the second show.
    const std::string damaged = SettingsXml().substr(0, SettingsXml().find("<Option Name=\"Enabled\">"));
    testsupport::write_file(file_, damaged);
    bench_.Show(dialog_);
    EXPECT_NE(bench_.BoxTexts().find("damaged"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(dialog_.ListView1.row_count(), 0);
    // With no document loaded, neither deleting nor saving may write, or the damaged text would be
    // lost.
    bench_.Click(dialog_.Button2);
    bench_.Click(dialog_.Button3);
    EXPECT_EQ(file(), damaged);
}

// The new-user dialog appends the record, refuses a name that exists in any
// letter case, and has the users dialog show the new user.
TEST_F(FtpUsers, NewUsersAreAppendedOnceAndListed) {
    const std::wstring name = L"x' or '1'='1";
    auto create = [&](const std::wstring& user, const std::wstring& password, const std::wstring& dir) {
        // The click opens a modal dialog, so the second function is what works the form while it
        // is up. The cast is to a reference and throws if another form appears.
        bench_.WhileModal([&] { bench_.Click(dialog_.Button1); },
                          [&](formkit::Form& form) {
                              auto& create = dynamic_cast<TFilezillaUserrightsNewUser&>(form);
                              bench_.Type(create.Edit1, user);
                              bench_.Type(create.Edit2, password);
                              bench_.Choose(create.ComboBox1, L"Staff");
                              bench_.Type(create.initdir, dir);
                              bench_.Click(create.CheckBox5);
                              if (user == L"anna") bench_.Screenshot(create, "filezilla_userrights_newuser");
                              bench_.Click(create.Button1);
                          });
    };
    create(L"ANNA", L"pw", L"E:\\x");
    EXPECT_NE(bench_.BoxTexts().find("existiert bereits"), std::string::npos) << bench_.BoxTexts();
    // The empty password is reported with the text for missing entries even though this name is
    // taken too.
    create(L"anna", L"", L"E:\\x");
    EXPECT_NE(bench_.BoxTexts().find(formkit::narrow(bench_.main().GetTranslatedString(L"nutzer_passw_verz"))),
              std::string::npos);
    EXPECT_EQ(file(), SettingsXml());

    create(name, L"pw", L"E:\\ftp\\x\\");
    EXPECT_EQ(rows(dialog_.ListView1), (std::vector<std::wstring>{L"anna", wide(ftptest::kHostileName), name}));
    const std::string record =
        "    <User Name=\"x' or '1'='1\"><Option Name=\"Pass\">8fe4c11451281c094a6578e6ddbf5eed</Option>"
        "<Option Name=\"Group\">Staff</Option><Option Name=\"Enabled\">1</Option>"
        "<Option Name=\"Bypass server userlimit\">0</Option><Option Name=\"User Limit\">0</Option>"
        "<Option Name=\"IP Limit\">0</Option><Permissions><Permission Dir=\"E:\\ftp\\x\">"
        "<Option Name=\"FileRead\">1</Option><Option Name=\"FileWrite\">1</Option><Option Name=\"FileDelete\">0</Option>"
        "<Option Name=\"FileAppend\">1</Option><Option Name=\"DirCreate\">1</Option><Option Name=\"DirDelete\">0</Option>"
        "<Option Name=\"DirList\">1</Option><Option Name=\"DirSubdirs\">1</Option><Option Name=\"IsHome\">1</Option>"
        "<Option Name=\"AutoCreate\">1</Option></Permission></Permissions><SpeedLimits DlType=\"0\" DlLimit=\"0\" "
        "ServerDlLimitBypass=\"0\" UlType=\"0\" UlLimit=\"10\" ServerUlLimitBypass=\"0\"/></User></Users>";
    // The new element follows the indentation that stood before the closing Users tag, and that
    // tag then follows it directly. The record is therefore one line with four spaces in front,
    // and the layout of the older records is left alone.
    EXPECT_EQ(file(), Changed(SettingsXml(), "        </User>\r\n    </Users>", "    </Users>", record));
}

}  // namespace
