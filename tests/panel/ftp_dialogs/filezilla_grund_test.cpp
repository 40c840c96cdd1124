/*
 * Checks the dialog for the FTP server's general settings against its XML file: the values shown,
 * the exact bytes a save writes, and the refusal to touch a file it cannot use. The fixture only
 * puts the sample file in place; each test calls Show itself, so it can swap the file first.
 * Button1 saves and Button2 leaves the file as it was. Saved files are compared as a whole with an
 * edited copy of the sample, which also catches changes nobody asked for.
 */
#include <gtest/gtest.h>

#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/ftp/filezilla_grund.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/ftp_dialogs/ftp_fixture.h"
#include "tests/panel/panel_test_support.h"

using ftptest::Changed;
using ftptest::SettingsXml;
using paneltest::app;

namespace {

class FtpGeneralSettings : public ::testing::Test {
protected:
    void SetUp() override { testsupport::write_file(file_, SettingsXml()); }
    std::string file() { return testsupport::read_file(file_); }
    // The closing quote belongs to the search text, so \"Download Speedlimit\" does not match
    // \"Download Speedlimit Type\". Since the text to edit is passed in and the result returned,
    // calls can be chained or nested.
    std::string item(const std::string& name, const std::string& from, const std::string& to, const std::string& text) {
        return Changed(text, "<Item name=\"" + name + "\"", from, to);
    }

    // Declared first because the dialog and the path below are both built from it.
    bench::DialogBench bench_;
    TFileZillaGrund dialog_{app(), bench_.main()};
    std::string file_ = bench_.path("filezilla\\FileZilla Server.xml");
};

TEST_F(FtpGeneralSettings, ShowsTheFilesValues) {
    bench_.Show(dialog_);
    EXPECT_EQ(dialog_.caption(), bench_.main().GetTranslatedString(L"filezilla_einst"));
    EXPECT_EQ(dialog_.Edit1.text(), L"21");
    EXPECT_EQ(dialog_.Edit4.text(), L"120");
    EXPECT_EQ(dialog_.Memo1.text(), L"Hello\r\nworld");
    EXPECT_EQ(dialog_.Memo2.text(), L"*");
    EXPECT_TRUE(dialog_.RadioButton3.checked());  // download: no limit
    EXPECT_TRUE(dialog_.RadioButton6.checked());  // upload: limited
    EXPECT_EQ(dialog_.Edit7.text(), L"10");
    EXPECT_TRUE(dialog_.CheckBox1.checked());
    EXPECT_FALSE(dialog_.CheckBox4.checked());
    // Daily files but no deletion: the one-file choice is shown.
    EXPECT_TRUE(dialog_.RadioButton1.checked());
    EXPECT_FALSE(dialog_.RadioButton2.checked());
    EXPECT_FALSE(dialog_.CheckBox3.checked());
    EXPECT_FALSE(dialog_.CheckBox2.checked());
    EXPECT_TRUE(dialog_.CheckBox5.checked());
    EXPECT_EQ(dialog_.Edit9.text(), L"10");
    bench_.Screenshot(dialog_, "filezilla_grund");
    bench_.Hide(dialog_);
}

// A save changes exactly the items whose controls changed (and the log
// type the dialog showed differently), nothing else of the file.
TEST_F(FtpGeneralSettings, SavingChangesExactlyTheEditedItems) {
    bench_.Show(dialog_);
    bench_.Type(dialog_.Edit1, L"2121");
    bench_.Type(dialog_.Memo2, L"127.0.0.1\r\n::1");
    bench_.Type(dialog_.Memo3, L"10.0.0.*");
    dialog_.show_tab_sheet(dialog_.TabSheet3);
    // Switches the download side to limited. The upload button was already selected and has to
    // stay so, which would fail if all the buttons formed one group.
    ASSERT_TRUE(bench_.Click(dialog_.RadioButton4));
    EXPECT_TRUE(dialog_.RadioButton6.checked()) << "the upload choice is a group of its own";
    bench_.Type(dialog_.Edit7, L"300");
    dialog_.show_tab_sheet(dialog_.TabSheet4);
    ASSERT_TRUE(bench_.Click(dialog_.CheckBox4));
    bench_.Type(dialog_.Edit6, L"");
    ASSERT_TRUE(bench_.Click(dialog_.CheckBox3));
    bench_.Type(dialog_.Edit11, L"30");
    dialog_.show_tab_sheet(dialog_.TabSheet5);
    ASSERT_TRUE(bench_.Click(dialog_.CheckBox6));
    bench_.Click(dialog_.Button1);
    // A successful save closes the dialog by itself and shows no message.
    EXPECT_FALSE(dialog_.visible());
    EXPECT_EQ(bench_.BoxTexts(), "");

    std::string expected = SettingsXml();
    expected = item("Serverports", ">21<", ">2121<", expected);
    // Each line is stored with its own line end, so the last one gains a CR LF that was not typed.
    expected = item("IP Bindings", ">*<", ">127.0.0.1\r\n::1\r\n<", expected);
    // The list was empty and written in the short form, so storing a line has to open the element
    // and add a closing tag.
    expected = item("IP Filter Disallowed", "\"/>", "\">10.0.0.*\r\n</Item>", expected);
    expected = item("Download Speedlimit Type", ">0<", ">1<", expected);
    expected = item("Download Speedlimit", ">10<", ">300<", expected);
    expected = item("Logsize limit", ">0<", "><", expected);  // the box ticked with an empty field
    expected = item("Logfile type", ">1<", ">0<", expected);
    expected = item("Logfile delete time", ">0<", ">30<", expected);
    expected = item("Autoban enable", ">0<", ">1<", expected);
    EXPECT_EQ(file(), expected);
}

TEST_F(FtpGeneralSettings, DeletionBoxWithoutDaysStoresNoDeletionAndCancelKeepsTheFile) {
    bench_.Show(dialog_);
    dialog_.show_tab_sheet(dialog_.TabSheet4);
    ASSERT_TRUE(bench_.Click(dialog_.CheckBox3));
    bench_.Type(dialog_.Edit11, L"0");
    // Cancelled with real edits pending, so an unchanged file shows that they were dropped.
    bench_.Click(dialog_.Button2);
    EXPECT_EQ(file(), SettingsXml());

    // Show has to load the file again: the box must be clear once more, or the click below would
    // untick it instead of ticking it.
    bench_.Show(dialog_);
    dialog_.show_tab_sheet(dialog_.TabSheet4);
    ASSERT_TRUE(bench_.Click(dialog_.CheckBox3));
    bench_.Type(dialog_.Edit11, L"0");
    // With 0 days the stored delete time stays 0 although the box is ticked. Only the log type
    // moves from 1 to 0, as the dialog showed the one-file choice.
    bench_.Click(dialog_.Button1);
    // Lists whose lines were not edited keep their text.
    EXPECT_EQ(file(), item("Logfile type", ">1<", ">0<", SettingsXml()));
}

// A file in the server's own style: elements the save does not change keep
// their bytes (the short form with a blank, line ends written as character
// references).
TEST_F(FtpGeneralSettings, UntouchedElementsKeepTheServersOwnStyle) {
    // Turns the sample into the other style piece by piece; each call edits the result of the one
    // before.
    std::string own = SettingsXml();
    own = item("IP Filter Disallowed", "\"/>", "\" />", own);
    own = item("Initial Welcome Message", "Hello\r\nworld<", "Hello&#x0D;&#x0A;world<", own);
    own = Changed(own, "<SpeedLimits><Download/>", "<Download/>", "<Download />");
    own = Changed(own, "<Option Name=\"Comments\">", ">kept</Option>", " />");
    testsupport::write_file(file_, own);
    bench_.Show(dialog_);
    // The character references stand for CR LF, so the memo shows the same two lines as with the
    // plain file.
    EXPECT_EQ(dialog_.Memo1.text(), L"Hello\r\nworld");
    bench_.Click(dialog_.Button1);
    // A save without edits still rewrites the log type, so the expected text is not simply the
    // file as written above.
    EXPECT_EQ(file(), item("Logfile type", ">1<", ">0<", own)) << "only what the dialog changes";

    bench_.Show(dialog_);
    bench_.Type(dialog_.Edit1, L"2121");
    bench_.Click(dialog_.Button1);
    // The second save starts from the result of the first, so both changes are expected: the inner
    // call makes the log type edit, the outer one the port.
    EXPECT_EQ(file(), item("Serverports", ">21<", ">2121<", item("Logfile type", ">1<", ">0<", own)));
}

// A damaged or foreign file is reported and never written over.
TEST_F(FtpGeneralSettings, DamagedOrForeignFilesAreReportedAndKept) {
    // The first text breaks off after 400 bytes and is no longer well-formed; the second is valid
    // XML with the wrong root element.
    for (const std::string& text : {SettingsXml().substr(0, 400), std::string("<Other><Users /></Other>")}) {
        testsupport::write_file(file_, text);
        // The boxes add up over both rounds, so the count is taken before Show and exactly one
        // more is expected.
        const std::size_t shown = bench_.boxes().size();
        bench_.Show(dialog_);
        ASSERT_EQ(bench_.boxes().size(), shown + 1);
        EXPECT_NE(bench_.BoxTexts().find("FileZilla Server.xml"), std::string::npos) << bench_.BoxTexts();
        EXPECT_FALSE(dialog_.Button1.enabled());
        // Called directly, the handler is not held back by the disabled button, so it has to
        // refuse by itself; the comparison below would show any write.
        dialog_.Button1Click();  // even pressed by other means
        bench_.Hide(dialog_);
        EXPECT_EQ(file(), text);
    }
}

}  // namespace
