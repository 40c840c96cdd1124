// The configuration dialog's own tabs: what it loads, the save, and the
// domains.
#include <windows.h>

#include <gtest/gtest.h>

#include "panel/dialogs/mail/mailserver_config.h"
#include "panel/dialogs/mail/mailserver_newdomain.h"
#include "tests/panel/mail_dialogs/mail_fixture.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;
using mailtest::Read;

namespace {

// bench_ has to be declared before config_: members are built in declaration order and destroyed
// in reverse, so the main window that config_ refers to exists first and goes last. Both are built
// before SetUp runs, so the settings and the file made there can only reach the dialog's controls
// afterwards.
class MailConfig : public ::testing::Test {
protected:
    void SetUp() override { mailtest::PrepareMailFolder(bench_); }
    // Each call opens a new-domain dialog of its own and hands it config_, whose ListView2 takes
    // the accepted domain. domains() can therefore read the row even when config_ has not been
    // shown yet.
    void add_domain(const std::wstring& domain) {
        TTolvaneMailServerNewDomain dialog(app(), bench_.main(), config_);
        bench_.Show(dialog);
        bench_.Type(dialog.Edit1, domain);
        bench_.Click(dialog.Button1);
        bench_.Hide(dialog);
    }
    // Joins the first column in row order, one name per line, so a single comparison checks names,
    // order and number of rows. An empty list gives an empty string.
    std::string domains() {
        std::string out;
        for (int i = 0; i < config_.ListView2.row_count(); ++i) out += formkit::narrow(config_.ListView2.cell(i, 0)) + "\n";
        return out;
    }
    bench::DialogBench bench_;
    TTolvaneMailServerConfig config_{app(), bench_.main()};
};

TEST_F(MailConfig, ShowsTheSettingsAndTheModulesValuesAsTheCoreReadsThem) {
    // The two protocols get opposite values, so check boxes wired to the wrong key would fail the
    // test.
    bench_.main().UpdateSetting(L"mail_settings", L"pop3", L"1");
    bench_.main().UpdateSetting(L"mail_settings", L"imap", L"0");
    bench_.Show(config_);
    // The expected name is the stored setting; the fixture's Tolvane.ini says shipped.example, so
    // a dialog reading the name from there would fail.
    EXPECT_EQ(config_.Edit4.text(), L"mail.example");
    EXPECT_TRUE(config_.CheckBox2.checked());
    EXPECT_FALSE(config_.CheckBox3.checked());
    // Not under the monitor service: nothing about its start to change.
    EXPECT_FALSE(config_.InstallAsServiceCheckBox.checked());
    EXPECT_FALSE(config_.Checkbox6.enabled());
    // A port with a comment after it shows without the comment; missing
    // keys show the modules' defaults.
    EXPECT_EQ(config_.smtp_port.text(), L"2525");
    EXPECT_EQ(config_.smtp_interface.text(), L"127.0.0.1");
    EXPECT_EQ(config_.pop3_port.text(), L"110");
    EXPECT_EQ(config_.imap_port.text(), L"143");
    EXPECT_FALSE(config_.CheckBox1.checked()) << "gullible: 1 means the sender is not checked";
    EXPECT_FALSE(config_.CheckBox7.checked()) << "Mark_Read: 0";
    config_.show_tab_sheet(config_.TabSheet6);
    bench_.Screenshot(config_, "tolvane_mailserver_config");

    bench_.Type(config_.Edit4, L"mx.example");
    // The click turns the unchecked IMAP box on, which is why the save below must store "1" over
    // the "0" set above.
    bench_.Click(config_.CheckBox3);
    bench_.Click(config_.Button1);
    EXPECT_EQ(bench_.main().GetSetting(L"mail_settings", L"hostname"), L"mx.example");
    EXPECT_EQ(bench_.main().GetSetting(L"mail_settings", L"imap"), L"1");
    const std::string ini = Read(bench_, "Tolvane\\Tolvane.ini");
    EXPECT_NE(ini.find("myname: mx.example\r\n"), std::string::npos) << ini;
    // The fixture's file has no such entry, so it can only be found here if the save wrote it.
    EXPECT_NE(ini.find("tolvanei.dll"), std::string::npos) << ini;
    // The server is stopped: nothing asked.
    EXPECT_TRUE(bench_.boxes().empty()) << bench_.BoxTexts();
}

TEST_F(MailConfig, DomainsAreAddedOnceAndDeletedByExactName) {
    TTolvaneMailServerNewDomain dialog(app(), bench_.main(), config_);
    bench_.Show(dialog);
    bench_.Screenshot(dialog, "tolvane_mailserver_newdomain");
    bench_.Hide(dialog);

    // Four calls leave two rows: EXAMPLE.org differs from the first name only in case and counts
    // as a duplicate, and the empty name adds nothing. The apostrophe in the second name would end
    // an SQL string literal early if the name were pasted into the statement.
    add_domain(L"example.org");
    add_domain(L"o'brien.example");
    add_domain(L"EXAMPLE.org");
    add_domain(L"");
    EXPECT_NE(bench_.BoxTexts().find("bereits angelegt"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(domains(), "example.org\no'brien.example\n");
    std::string ini = Read(bench_, "Tolvane\\Tolvane.ini");
    EXPECT_NE(ini.find("o'brien.example"), std::string::npos) << ini;

    bench_.Show(config_);
    config_.show_tab_sheet(config_.TabSheet4);
    ASSERT_TRUE(bench_.ChooseRow(config_.ListView2, L"o'brien.example"));
    bench_.Click(config_.Button7);
    bench_.Hide(config_);
    EXPECT_EQ(domains(), "example.org\n");
    ini = Read(bench_, "Tolvane\\Tolvane.ini");
    EXPECT_EQ(ini.find("o'brien.example"), std::string::npos) << ini;
    // Also guards the check before it: Read's "<missing>" would pass for a deleted domain, but it
    // does not contain the one that must stay.
    EXPECT_NE(ini.find("example.org"), std::string::npos) << ini;
}

// A name the configuration file cannot hold is refused by the writer and
// leaves no row behind.
TEST_F(MailConfig, ADomainTheConfigurationCannotHoldLeavesNoRow) {
    // Written as it stands, the line break would end the domain's line and make [Protocols] look
    // like the start of a section.
    add_domain(L"bad\r\n[Protocols]");
    bench_.Show(config_);
    bench_.Hide(config_);
    EXPECT_EQ(domains(), "");
}

}  // namespace
