/*
 * Exercises the dialog for FTP groups and their rights against a sample settings file: showing,
 * editing, creating and deleting a group. The fixture writes the file and shows the dialog before
 * each test; the tests then act through the bench's clicks and typing and read back the list and
 * the file. Expected contents are mostly made by applying the wanted edits to the sample text, so
 * an unasked change elsewhere in the file fails the comparison.
 */
#include <gtest/gtest.h>

#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/ftp/filezilla_grouprights.h"
#include "panel/dialogs/ftp/filezilla_grouprights_newgroup.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/ftp_dialogs/ftp_fixture.h"
#include "tests/panel/panel_test_support.h"

using ftptest::Changed;
using ftptest::SettingsXml;
using paneltest::app;

namespace {

class FtpGroups : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before Show, because the dialog fills its group list from this file.
        testsupport::write_file(file_, SettingsXml());
        bench_.Show(dialog_);
    }
    void TearDown() override { bench_.Hide(dialog_); }
    std::string file() { return testsupport::read_file(file_); }
    std::vector<std::wstring> groups() {
        std::vector<std::wstring> out;
        for (int row = 0; row < dialog_.ListView1.row_count(); ++row) out.push_back(dialog_.ListView1.cell(row, 0));
        return out;
    }
    void create(const std::wstring& name, bool enabled) {
        // The click opens a modal form and returns only when that form has closed; the second
        // function works on it in the meantime.
        bench_.WhileModal([&] { bench_.Click(dialog_.Button1); },
                          [&](formkit::Form& form) {
                              // Casting to a reference throws if some other form has come up, so
                              // the steps below cannot act on the wrong dialog.
                              auto& create = dynamic_cast<TFilezillaGrouprightsNewgroup&>(form);
                              EXPECT_EQ(create.Edit1.text(), L"") << "every new group starts empty";
                              bench_.Type(create.Edit1, name);
                              // The box starts ticked, so one click makes the group disabled.
                              if (!enabled) bench_.Click(create.CheckBox1);
                              if (name.empty()) bench_.Screenshot(create, "filezilla_grouprights_newgroup");
                              bench_.Click(create.Button1);
                          });
    }

    // Must stay the first member: the dialog takes its main window and file_ its folder, and
    // members are built in the order they are declared.
    bench::DialogBench bench_;
    TFilezillaGroupRights dialog_{app(), bench_.main()};
    std::string file_ = bench_.path("filezilla\\FileZilla Server.xml");
};

// A type the dialog does not offer ("0") selects nothing and is kept; the
// boxes write the group's own options.
TEST_F(FtpGroups, ShowsAGroupAndSavesExactlyItsEdits) {
    EXPECT_EQ(groups(), (std::vector<std::wstring>{L"Staff"}));
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, L"Staff"));
    EXPECT_TRUE(dialog_.CheckBox1.checked());
    EXPECT_EQ(dialog_.Edit2.text(), L"5");
    EXPECT_EQ(dialog_.Edit3.text(), L"2");
    EXPECT_EQ(dialog_.ListView2.cell(0, 0), L"D:\\shared");
    EXPECT_FALSE(dialog_.RadioButton2.checked() || dialog_.RadioButton3.checked());
    EXPECT_EQ(dialog_.Edit4.text(), L"30");
    EXPECT_TRUE(dialog_.RadioButton6.checked());
    EXPECT_EQ(dialog_.Edit5.text(), L"40");
    bench_.Screenshot(dialog_, "filezilla_grouprights");

    ASSERT_TRUE(bench_.Click(dialog_.CheckBox10));
    // The sheet is brought up before its box is clicked, since a control that is not visible
    // refuses a press.
    dialog_.show_tab_sheet(dialog_.TabSheet3);
    ASSERT_TRUE(bench_.Click(dialog_.CheckBox11));
    bench_.Type(dialog_.Edit5, L"45");
    bench_.Click(dialog_.Button3);
    std::string expected = SettingsXml();
    // The group tag tells Changed where to look, as other records can carry the same option names.
    // The download type is not among the edits: with neither of its buttons selected, the save
    // leaves it alone.
    expected = Changed(expected, "<Group Name=\"Staff\">", "userlimit\">0", "userlimit\">1");
    expected = Changed(expected, "<Group Name=\"Staff\">", "ServerDlLimitBypass=\"0\"", "ServerDlLimitBypass=\"1\"");
    expected = Changed(expected, "<Group Name=\"Staff\">", "UlLimit=\"40\"", "UlLimit=\"45\"");
    EXPECT_EQ(file(), expected);
}

TEST_F(FtpGroups, NewGroupsGetTheirRecordOnceAndNoLimitShows) {
    create(L"", true);
    EXPECT_NE(bench_.BoxTexts().find(formkit::narrow(bench_.main().GetTranslatedString(L"gruppenn_eing"))),
              std::string::npos);
    // The sample holds \"Staff\", so the check for an existing name must ignore case.
    create(L"STAFF", true);
    EXPECT_NE(bench_.BoxTexts().find("existiert bereits"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(file(), SettingsXml());

    // Quotes, brackets and apostrophes have a meaning in XML or in query expressions. The name has
    // to be stored as plain data, with the double quotes written as &quot;, and still be found
    // when its row is chosen.
    const std::wstring name = L"Guests \"VIP\" [1] or '1'='1";
    create(name, false);
    EXPECT_EQ(groups(), (std::vector<std::wstring>{L"Staff", name}));
    // The new record goes in right before the closing tag, on one line with it; the records
    // already there keep their layout.
    EXPECT_EQ(file(), Changed(SettingsXml(), "        </Group>\r\n    </Groups>", "    </Groups>",
                              "    <Group Name=\"Guests &quot;VIP&quot; [1] or '1'='1\"><Option Name=\"Enabled\">0</Option>"
                              "<Option Name=\"Bypass server userlimit\">0</Option><Option Name=\"User Limit\">0</Option>"
                              "<Option Name=\"IP Limit\">0</Option><Permissions/>"
                              "<SpeedLimits DlType=\"1\" DlLimit=\"0\" ServerDlLimitBypass=\"0\" UlType=\"1\" "
                              "UlLimit=\"10\" ServerUlLimitBypass=\"0\"/></Group></Groups>"));
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, name));
    // DlType 1 and UlType 1 from the new record select these two buttons, the choices without a
    // limit, even though UlLimit holds 10.
    EXPECT_TRUE(dialog_.RadioButton2.checked());
    EXPECT_TRUE(dialog_.RadioButton5.checked());
    EXPECT_FALSE(dialog_.CheckBox1.checked());
}

TEST_F(FtpGroups, DeletingLeavesTheUsersGroupNames) {
    // No row is chosen yet, so the press may only bring up a message.
    bench_.Click(dialog_.Button2);
    EXPECT_NE(bench_.BoxTexts().find(formkit::narrow(bench_.main().GetTranslatedString(L"bitte_nutzer_ausw"))),
              std::string::npos);
    EXPECT_EQ(file(), SettingsXml());
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, L"Staff"));
    EXPECT_EQ(bench_.Tabs(dialog_.PageControl1).size(), 3u);
    bench_.Click(dialog_.Button2);
    EXPECT_EQ(bench_.Tabs(dialog_.PageControl1), std::vector<std::wstring>{dialog_.TabSheetEmpty.text()})
        << "only the empty page after a delete";
    EXPECT_TRUE(groups().empty());
    const std::string text = file();
    EXPECT_EQ(text.find("<Group Name"), std::string::npos);
    // The user's reference keeps its own lower-case spelling although the group is gone.
    EXPECT_NE(text.find("<Option Name=\"Group\">staff</Option>"), std::string::npos);
    const std::string users = SettingsXml().substr(SettingsXml().find("    <Users>"));
    // Compared from the end of the file, because the removed group has shifted everything behind
    // it.
    EXPECT_EQ(text.substr(text.size() - users.size()), users);
}

}  // namespace
