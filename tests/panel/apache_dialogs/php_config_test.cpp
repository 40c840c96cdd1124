// The PHP settings editor on the bench: its fields read php.ini as PHP
// does, saving writes only what was changed (PHP then reads the values the
// dialog set), extensions and keys are switched exactly, "Abbrechen" keeps
// php.ini, and a newly loaded php.ini is what the dialog edits next.
#include <windows.h>

#include <gtest/gtest.h>

#include "panel/dialogs/php/apache_php_config.h"
#include "tests/panel/apache_dialogs/web_fixture.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;

namespace {

class PhpEditor : public ::testing::Test {
protected:
    void SetUp() override {
        webtest::PrepareWebInstallation(bench_);
        dialog_.ChooseFile = [this](bool save, const std::wstring& folder, const std::wstring& name) {
            chooser_calls_.push_back({save, folder, name});
            std::optional<std::wstring> answer;
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.erase(answers_.begin());
            }
            return answer;
        };
    }
    std::string php_ini() { return webtest::Read(bench_, "php\\php.ini"); }
    std::string working_copy() { return webtest::Read(bench_, "php\\php_copy.ini"); }
    bool SwitchExtension(const std::wstring& name, bool off) {
        dialog_.show_tab_sheet(dialog_.TabSheet2);
        for (int row = 0; row < dialog_.ListView1.row_count(); ++row)
            if (dialog_.ListView1.cell(row, 0) == name) {
                bench_.ChooseRow(dialog_.ListView1, name);
                if (dialog_.CheckBox3.checked() != off) bench_.Click(dialog_.CheckBox3);
                return true;
            }
        return false;
    }
    std::wstring ExtensionState(const std::wstring& name) {
        for (int row = 0; row < dialog_.ListView1.row_count(); ++row)
            if (dialog_.ListView1.cell(row, 0) == name) return dialog_.ListView1.cell(row, 1);
        return L"?";
    }

    struct ChooserCall {
        bool save;
        std::wstring folder, name;
    };
    bench::DialogBench bench_;
    TApachePHPConfig dialog_{app(), bench_.main()};
    std::vector<std::optional<std::wstring>> answers_;
    std::vector<ChooserCall> chooser_calls_;
};

TEST_F(PhpEditor, FieldsShowPhpIniAndSavingWritesWhatWasChanged) {
    const std::string shipped = php_ini();
    bench_.Show(dialog_);
    EXPECT_EQ(dialog_.caption(), L"PHP-Einstellungen");
    EXPECT_EQ(working_copy(), shipped);
    EXPECT_FALSE(dialog_.short_open_tags.checked()) << "short_open_tag = Off: short tags are not allowed";
    EXPECT_EQ(dialog_.memory_limit.text(), L"128M");
    EXPECT_EQ(dialog_.ComboBox3.item(dialog_.ComboBox3.item_index()), L"Off");
    EXPECT_EQ(dialog_.ComboBox2.text(), L"E_ALL & ~E_DEPRECATED & ~E_STRICT");
    EXPECT_EQ(dialog_.smtp_host.text(), L"localhost");
    EXPECT_EQ(dialog_.date_timezone.text(), L"");
    EXPECT_EQ(dialog_.ListView2.row_count() > 20, true) << "the keys of [PHP] from php_settings";
    bench_.Screenshot(dialog_, "apache_php_config");

    // Saving unchanged fields leaves php.ini byte for byte.
    bench_.Click(dialog_.Button1);
    EXPECT_EQ(php_ini(), shipped);

    bench_.Show(dialog_);
    bench_.Click(dialog_.short_open_tags);
    bench_.Type(dialog_.memory_limit, L"256M");
    bench_.Type(dialog_.date_timezone, L"Europe/Vienna");
    bench_.Type(dialog_.mail_from, L"web@example.org");
    bench_.Type(dialog_.open_basedir, L"C:\\www\\;C:\\tmp\\");
    bench_.Type(dialog_.ComboBox2, L"E_ALL & ~E_NOTICE");
    bench_.Choose(dialog_.ComboBox3, L"On");
    bench_.Click(dialog_.Button1);
    EXPECT_FALSE(dialog_.visible());
    const std::string saved = php_ini();
    EXPECT_NE(saved.find("\r\nshort_open_tag = On\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\n;sendmail_from = me@example.com\r\nsendmail_from = web@example.org\r\n"), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("; Quick Reference\r\n; display_errors\r\n;   Default Value: On\r\n"), std::string::npos);
    EXPECT_EQ(saved.find("eaccelerator"), std::string::npos) << "no empty keys are added";
    webtest::KeepPhpCase(bench_, "editor_saved",
                         {{"short_open_tag", "1"}, {"memory_limit", "256M"}, {"date.timezone", "Europe/Vienna"},
                          {"sendmail_from", "web@example.org"}, {"open_basedir", "C:\\www\\;C:\\tmp\\"},
                          {"error_reporting", "expr:E_ALL & ~E_NOTICE"}, {"display_errors", "1"}, {"SMTP", "localhost"}},
                         {"php_mbstring.dll"});

    // Shown again, the box follows php.ini: ticked for On.
    bench_.Show(dialog_);
    EXPECT_TRUE(dialog_.short_open_tags.checked());
    bench_.Hide(dialog_);
}

TEST_F(PhpEditor, ExtensionsSwitchOnlyTheirOwnLineAndCancelKeepsPhpIni) {
    const std::string shipped = php_ini();
    bench_.Show(dialog_);
    EXPECT_EQ(dialog_.ListView1.row_count(), 6);
    EXPECT_EQ(ExtensionState(L"php_mbstring.dll"), L"X");
    EXPECT_EQ(ExtensionState(L"php_mysql.dll"), L"-");
    ASSERT_TRUE(SwitchExtension(L"php_mysql.dll", false));
    ASSERT_TRUE(SwitchExtension(L"php_mbstring.dll", true));
    EXPECT_EQ(ExtensionState(L"php_mysql.dll"), L"X");
    EXPECT_EQ(ExtensionState(L"php_mysqli.dll"), L"-");
    EXPECT_EQ(ExtensionState(L"php_pdo_mysql.dll"), L"-");
    EXPECT_EQ(ExtensionState(L"php_mbstring.dll"), L"-");
    // Switching on again adds no second line.
    ASSERT_TRUE(SwitchExtension(L"php_mysql.dll", true));
    ASSERT_TRUE(SwitchExtension(L"php_mysql.dll", false));
    std::string copy = working_copy();
    EXPECT_EQ(copy.find("extension=php_mysql.dll"), copy.rfind("extension=php_mysql.dll"));
    EXPECT_NE(copy.find("\r\n;extension=php_mysqli.dll\r\n"), std::string::npos);

    bench_.Click(dialog_.Button3);  // "Abbrechen"
    EXPECT_EQ(php_ini(), shipped);

    bench_.Show(dialog_);
    EXPECT_EQ(ExtensionState(L"php_mysql.dll"), L"-") << "each showing starts from php.ini";
    ASSERT_TRUE(SwitchExtension(L"php_mysql.dll", false));
    ASSERT_TRUE(SwitchExtension(L"php_mbstring.dll", true));
    bench_.Click(dialog_.Button1);
    webtest::KeepPhpCase(bench_, "editor_extensions", {{"precision", "14"}}, {"php_mysql.dll"});
}

TEST_F(PhpEditor, KeysOfASectionAreEditedAndCommentedInTheirSectionOnly) {
    bench_.Show(dialog_);
    ASSERT_TRUE(bench_.ClickTab(dialog_.PageControl1, dialog_.TabSheet3.text()));
    EXPECT_TRUE(dialog_.ListView2.visible());
    EXPECT_FALSE(dialog_.Memo3.visible()) << "until a key is chosen";
    dialog_.PopupMenu1.choose(L"PHP13");  // "mail function"
    EXPECT_EQ(dialog_.CurrentSection, L"mail function");
    EXPECT_EQ(dialog_.GroupBox2.text(), L"[mail function]");
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView2, L"sendmail_from"));
    EXPECT_TRUE(dialog_.CheckBox2.checked()) << "only commented out";
    EXPECT_FALSE(dialog_.ComboBox1.enabled());
    EXPECT_TRUE(dialog_.Memo3.visible());
    EXPECT_NE(dialog_.Memo3.text().find(L"Sender"), std::wstring::npos);
    bench_.Screenshot(dialog_, "apache_php_config_keys");
    bench_.Click(dialog_.CheckBox2);  // comment in
    EXPECT_NE(working_copy().find("\r\nsendmail_from = me@example.com\r\n"), std::string::npos);
    EXPECT_TRUE(dialog_.ComboBox1.enabled());
    bench_.Type(dialog_.ComboBox1, L"a=b@example.org");
    bench_.Leave(dialog_.ComboBox1);
    EXPECT_NE(working_copy().find("\r\nsendmail_from = \"a=b@example.org\"\r\n"), std::string::npos) << working_copy();
    EXPECT_EQ(dialog_.mail_from.text(), L"a=b@example.org");

    // The filter: "%" matches every key of the section.
    bench_.Type(dialog_.Edit1, L"%");
    EXPECT_EQ(dialog_.ListView2.row_count(), 4);
    bench_.Type(dialog_.Edit1, L"PORT");
    ASSERT_EQ(dialog_.ListView2.row_count(), 1);
    EXPECT_EQ(dialog_.ListView2.cell(0, 1), L"25");

    // A commented key of [PHP] changes no line of another section.
    dialog_.PopupMenu1.choose(L"PHP1");
    bench_.Type(dialog_.Edit1, L"");
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView2, L"memory_limit"));
    bench_.Click(dialog_.CheckBox2);  // comment out
    EXPECT_NE(working_copy().find("\r\n;memory_limit = 128M\r\n"), std::string::npos);
    EXPECT_EQ(dialog_.memory_limit.text(), L"");
    // A key the file lacks is added when a value is typed for it.
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView2, L"expose_php"));
    EXPECT_TRUE(dialog_.CheckBox2.checked());
    bench_.Click(dialog_.CheckBox2);
    EXPECT_TRUE(dialog_.ComboBox1.enabled());
    bench_.Type(dialog_.ComboBox1, L"Off");
    bench_.Leave(dialog_.ComboBox1);
    EXPECT_NE(working_copy().find(";extension=php_pdo_mysql.dll\r\nexpose_php = Off\r\n\r\n[Date]"), std::string::npos)
        << working_copy();
    bench_.Click(dialog_.Button1);
    webtest::KeepPhpCase(bench_, "editor_keys",
                         {{"sendmail_from", "a=b@example.org"}, {"smtp_port", "25"}, {"expose_php", ""}},
                         {"php_mbstring.dll"});
}

TEST_F(PhpEditor, ALoadedPhpIniReplacesTheWorkingCopyAndTheBackupIsKept) {
    const std::string old = php_ini();
    const std::string replacement = "[PHP]\r\nmemory_limit = 64M\r\nshort_open_tag = On\r\nextension=php_gd2.dll\r\n";
    testsupport::write_file(bench_.path("new.ini"), replacement);
    bench_.Show(dialog_);
    bench_.Type(dialog_.memory_limit, L"999M");  // typed but not saved

    // Backup asked for, then its file dialog cancelled: nothing is loaded.
    answers_ = {bench_.wfolder() + L"new.ini", std::nullopt};
    bench_.AnswerBoxes({IDYES});
    bench_.Click(dialog_.Button2);
    EXPECT_EQ(php_ini(), old);

    answers_ = {bench_.wfolder() + L"new.ini", bench_.wfolder() + L"php\\php.ini.bak"};
    bench_.AnswerBoxes({IDYES});
    bench_.Click(dialog_.Button2);
    ASSERT_GE(chooser_calls_.size(), 4u);
    EXPECT_TRUE(chooser_calls_[3].save);
    EXPECT_EQ(chooser_calls_[3].name, L"php.ini.bak");
    EXPECT_EQ(webtest::Read(bench_, "php\\php.ini.bak"), old);
    EXPECT_EQ(php_ini(), replacement);
    EXPECT_EQ(working_copy(), replacement);
    EXPECT_EQ(dialog_.memory_limit.text(), L"64M") << "the fields follow the loaded file";
    EXPECT_TRUE(dialog_.short_open_tags.checked());
    EXPECT_EQ(ExtensionState(L"php_gd2.dll"), L"X");

    // "Ändern" now keeps the loaded settings.
    bench_.Click(dialog_.Button1);
    EXPECT_EQ(php_ini(), replacement);

    // Choosing php.ini itself does nothing.
    bench_.Show(dialog_);
    const std::size_t boxes = bench_.boxes().size();
    answers_ = {bench_.wfolder() + L"php\\PHP.INI"};
    bench_.Click(dialog_.Button2);
    EXPECT_EQ(bench_.boxes().size(), boxes);
    bench_.Hide(dialog_);
}

TEST_F(PhpEditor, AValuePhpCannotReadIsRefusedAndPhpIniKept) {
    const std::string shipped = php_ini();
    bench_.Show(dialog_);
    bench_.Type(dialog_.disable_functions, L"exec, \"system\"");
    bench_.Click(dialog_.Button1);
    EXPECT_TRUE(dialog_.visible());
    EXPECT_NE(bench_.BoxTexts().find("double quote"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(php_ini(), shipped);
    bench_.Hide(dialog_);
}

}  // namespace
