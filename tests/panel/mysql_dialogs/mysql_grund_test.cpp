#include <windows.h>

#include <gtest/gtest.h>

#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/mysql/my_ini.h"
#include "panel/dialogs/mysql/mysql_grund.h"
#include "tests/panel/mysql_dialogs/mysql_fixture.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;

namespace {

class MysqlSettings : public ::testing::Test {
protected:
    // The order matters: the fresh installation gives vantora_root the initial password, and the
    // last line replaces it with "panel-pw". The encrypted setting and the server's account must
    // hold the same password, or the dialog could not log in as the panel.
    void SetUp() override {
        mysqltest::PrepareFreshInstallation(bench_);
        bench_.main().UpdateSetting(L"general", L"mysql_p", formkit::widen(bench_.main().EncryptString("panel-pw")));
        bench_.SetMysqlAccount("vantora_root", "localhost", "panel-pw");
    }
    // Runs for every test, including those that never started a server.
    void TearDown() override { bench_.StopMysqld(); }
    std::string my_ini() { return testsupport::read_file(bench_.path("mysql\\my.ini")); }
    std::wstring chosen(formkit::Control& combo) {
        return combo.item_index() < 0 ? L"<none>" : combo.item(combo.item_index());
    }

    // Declared before the dialog, which is built with the bench's main window; members are
    // destroyed in reverse order, so the dialog goes first.
    bench::DialogBench bench_;
    TMySQLGrund dialog_{app(), bench_.main()};
};

TEST_F(MysqlSettings, ShowsMyIniAndTheBindAddressBox) {
    bench_.Show(dialog_);
    EXPECT_EQ(dialog_.caption(), L"MySQL-Einstellungen");
    EXPECT_EQ(dialog_.Edit1.text(), std::to_wstring(bench_.tree().db_port));
    EXPECT_EQ(dialog_.Edit4.text(), L"0.0.0.0");
    EXPECT_FALSE(dialog_.CheckBox3.checked());
    EXPECT_EQ(chosen(dialog_.ComboBox1), L"utf8");
    EXPECT_EQ(chosen(dialog_.ComboBox2), L"MYISAM");
    EXPECT_EQ(dialog_.Field(L"max_allowed_packet").text(), L"1M");
    // Memory size and core count differ from machine to machine, so only the units are compared.
    EXPECT_NE(dialog_.Label29.text().find(L" MByte"), std::wstring::npos);
    EXPECT_NE(dialog_.Label30.text().find(L" Cores)"), std::wstring::npos);
    bench_.Screenshot(dialog_, "mysql_grund");

    bench_.Click(dialog_.CheckBox3);
    EXPECT_EQ(dialog_.Edit4.text(), L"127.0.0.1");
    bench_.Type(dialog_.Edit4, L"192.168.1.10");
    bench_.Leave(dialog_.Edit4);
    EXPECT_FALSE(dialog_.CheckBox3.checked());
    EXPECT_EQ(dialog_.Edit4.text(), L"192.168.1.10");
    bench_.Type(dialog_.Edit4, L"127.0.0.1");
    bench_.Leave(dialog_.Edit4);
    EXPECT_TRUE(dialog_.CheckBox3.checked());
    bench_.Hide(dialog_);
}

// Saving writes the fields that were changed and nothing else; an emptied
// field gives its key back to the server's default. With the server
// stopped nothing is asked or armed.
TEST_F(MysqlSettings, SavingWritesTheChangedFieldsAndKeepsTheRest) {
    bench_.Show(dialog_);
    bench_.Type(dialog_.Edit1, L"3310");
    bench_.Choose(dialog_.ComboBox1, L"latin2");
    bench_.Choose(dialog_.ComboBox2, L"INNODB");
    // The fixture's file has max_allowed_packet=1M; emptying the field must remove the whole line,
    // not leave "max_allowed_packet=" behind.
    bench_.Type(dialog_.Field(L"max_allowed_packet"), L"");
    bench_.Type(dialog_.Field(L"innodb_max_dirty_pages_pct"), L"75");
    bench_.Click(dialog_.Button1);
    const std::string ini = my_ini();
    // The last entry spans several lines on purpose: [client] has a port of its own, and 3306
    // there must survive the change of the [mysqld] port to 3310.
    for (const char* line : {"port=3310\r\n", "character-set-server=latin2\r\n", "default-storage-engine=INNODB\r\n",
                             "innodb_max_dirty_pages_pct=75\r\n", "bind-address=0.0.0.0\r\n",
                             "# keep me\r\n", "[mysqldump]\r\nquick\r\n[client]\r\nport=3306\r\n"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
    // "=\r\n" catches any key written without a value. The two names after it are neither in the
    // fixture's file nor typed here, so a save must not introduce them.
    for (const char* absent : {"max_allowed_packet", "=\r\n", "log_slow_queries", "table_open_cache"})
        EXPECT_EQ(ini.find(absent), std::string::npos) << absent << " in\n" << ini;
    EXPECT_TRUE(bench_.boxes().empty()) << bench_.BoxTexts();
    EXPECT_FALSE(bench_.main().MySQLRestartTimer.enabled());
    EXPECT_FALSE(bench_.main().ApacheRestartTimer.enabled());
    EXPECT_TRUE(bench_.Calls().empty());
    mysqltest::KeepMyIni(bench_, "saved_changes");
}

// A my.ini the tuning wrote (retired options in their "loose-" form) and a
// character set the list lacks: a save without a change leaves the file
// byte for byte, and options today's servers no longer know are written in
// the form they skip.
TEST_F(MysqlSettings, RetiredOptionsKeepTheirLooseForm) {
    const std::string before = "[mysqld]\r\nport=" + std::to_string(bench_.tree().db_port) +
                               "\r\ncharacter-set-server=utf8mb4\r\nloose-innodb_additional_mem_pool_size=2M\r\n"
                               "key_buffer_size=16M\r\n";
    testsupport::write_file(bench_.path("mysql\\my.ini"), before);
    bench_.Show(dialog_);
    // The field goes by the plain option name, yet it is filled from the line that carries the
    // "loose-" prefix.
    EXPECT_EQ(dialog_.Field(L"innodb_additional_mem_pool_size").text(), L"2M");
    bench_.Click(dialog_.Button1);
    EXPECT_EQ(my_ini(), before);

    bench_.Show(dialog_);
    // An option already in the file is changed on its own line, 2M to 4M, and keeps its prefix;
    // log_slow_queries is not there yet, so it is appended to the section as
    // "loose-log_slow_queries=1".
    bench_.Type(dialog_.Field(L"innodb_additional_mem_pool_size"), L"4M");
    bench_.Type(dialog_.Field(L"log_slow_queries"), L"1");
    bench_.Click(dialog_.Button1);
    EXPECT_EQ(my_ini(), "[mysqld]\r\nport=" + std::to_string(bench_.tree().db_port) +
                            "\r\ncharacter-set-server=utf8mb4\r\nloose-innodb_additional_mem_pool_size=4M\r\n"
                            "key_buffer_size=16M\r\nloose-log_slow_queries=1\r\n");
    mysqltest::KeepMyIni(bench_, "retired_options");
}

TEST_F(MysqlSettings, RootPasswordIsChangedThroughStandardInput) {
    bench_.StartMysqld();
    bench_.Show(dialog_);
    // Blanks, both kinds of quotes and a backslash: characters that are lost or end the string
    // early if the password is not quoted properly on its way to the server.
    const std::string password = "n3w 'r00t' \\ \"pw\"";
    bench_.Type(dialog_.Edit2, formkit::widen(password));
    bench_.Type(dialog_.Edit3, formkit::widen(password));
    // The answer for the restart question that the save below will raise.
    bench_.AnswerBoxes({IDNO});
    // Every root account, so the old password opens no way in (with name
    // resolution off a client on 127.0.0.1 is 'root'@'127.0.0.1'); other
    // accounts keep theirs.
    bench_.SetMysqlAccount("root", "db-host.example", mysqltest::kInitialPassword);
    bench_.Click(dialog_.Button1);
    for (const char* host : {"localhost", "127.0.0.1", "::1", "db-host.example"})
        EXPECT_EQ(bench_.MysqlPassword("root", host), password) << host << "\n" << bench_.BoxTexts();
    EXPECT_EQ(bench_.MysqlPassword("vantora_root", "localhost"), "panel-pw");
    // Command lines can be read by other processes on the machine, so neither the new root
    // password nor the panel's login may appear in one.
    EXPECT_TRUE(bench_.CommandLinesFreeOf({password, "panel-pw"}));
    EXPECT_EQ(dialog_.Edit2.text(), L"");
    EXPECT_EQ(dialog_.Edit3.text(), L"");
    // The server runs: the restart is asked for; No arms nothing.
    ASSERT_EQ(bench_.boxes().size(), 1u) << bench_.BoxTexts();
    EXPECT_EQ(bench_.boxes()[0].flags & MB_YESNO, static_cast<UINT>(MB_YESNO));
    EXPECT_FALSE(bench_.main().MySQLRestartTimer.enabled());

    bench_.Hide(dialog_);
    bench_.Show(dialog_);
    // The password fields are empty by now, so this second save changes no password; it still asks
    // for the restart, and Yes arms the MySQL timer alone.
    bench_.AnswerBoxes({IDYES});
    bench_.Click(dialog_.Button1);
    EXPECT_TRUE(bench_.main().MySQLRestartTimer.enabled());
    EXPECT_FALSE(bench_.main().ApacheRestartTimer.enabled()) << "phpMyAdmin's box was never clicked";
    // Disarmed again so that no restart can fire after the test has made its checks.
    bench_.main().MySQLRestartTimer.set_enabled(false);
}

// Differing password fields are said at once and nothing is saved; a
// change the server refuses is reported.
TEST_F(MysqlSettings, PasswordMismatchAndRefusalAreReported) {
    const std::string before = my_ini();
    bench_.Show(dialog_);
    // A changed port goes along with the mismatch: if the passwords were compared only after
    // writing, my.ini would already hold 3399.
    bench_.Type(dialog_.Edit1, L"3399");
    bench_.Type(dialog_.Edit2, L"one");
    bench_.Type(dialog_.Edit3, L"two");
    bench_.Click(dialog_.Button1);
    ASSERT_EQ(bench_.boxes().size(), 1u);
    EXPECT_EQ(bench_.boxes()[0].flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(my_ini(), before);
    EXPECT_TRUE(bench_.Calls().empty());

    // The server is down: the change fails and says so.
    bench_.Type(dialog_.Edit3, L"one");
    bench_.Click(dialog_.Button1);
    // The bench keeps all boxes shown so far, so the refusal is the second one, at index 1.
    ASSERT_EQ(bench_.boxes().size(), 2u);
    // 2003 is the MySQL client's error number for a server that cannot be reached.
    EXPECT_NE(bench_.boxes()[1].text.find(L"2003"), std::wstring::npos) << bench_.BoxTexts();
    EXPECT_EQ(bench_.MysqlPassword("root", "localhost"), mysqltest::kInitialPassword);
    bench_.Hide(dialog_);
}

// The fields are compared with a fresh reading of my.ini rather than with fixed sizes, so the test
// holds whatever values the preset picks.
TEST_F(MysqlSettings, PresetsRewriteTheTuningAndTheFieldsShowIt) {
    bench_.Show(dialog_);
    dialog_.show_tab_sheet(dialog_.TabSheet3);
    bench_.Click(dialog_.Button4);
    ASSERT_EQ(bench_.boxes().size(), 1u);
    EXPECT_EQ(bench_.boxes()[0].text, L"Optimierung abgeschlossen.");
    panel::MyIni ini(bench_.wfolder() + L"mysql\\my.ini");
    const auto pool = ini.Get("mysqld", "innodb_buffer_pool_size");
    // Stops here if the key is missing, since the next line dereferences the optional.
    ASSERT_TRUE(pool);
    EXPECT_EQ(dialog_.Field(L"innodb_buffer_pool_size").text(), formkit::widen(*pool));
    // With "?" as the fallback a missing key fails the comparison, where an empty text would match
    // an empty field.
    EXPECT_EQ(dialog_.Field(L"max_allowed_packet").text(),
              formkit::widen(ini.Get("mysqld", "max_allowed_packet").value_or("?")));
    bench_.Hide(dialog_);
}

}  // namespace
