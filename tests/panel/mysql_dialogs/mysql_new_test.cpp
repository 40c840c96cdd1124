/*
 * Runs the dialog that sets up the MySQL server, from the typed port and root password to a
 * running server with new passwords. The fixture prepares a fresh installation, and set_up() shows
 * the dialog, fills it and presses the button; the tests then check everything the set-up touches:
 * settings, accounts, my.ini, phpMyAdmin's configuration, redo logs and the firewall. Whether
 * mysql_p is already stored decides between a first and a repeated set-up. Other tests cover
 * refused input, a taken port, failures and the service variant, where as little as possible may
 * have changed.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/servers/server_state.h"
#include "panel/dialogs/mysql/mysql_new.h"
#include "tests/panel/mysql_dialogs/mysql_fixture.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;
using paneltest::wide;

namespace {

class MysqlSetUp : public ::testing::Test {
protected:
    void SetUp() override { mysqltest::PrepareFreshInstallation(bench_); }
    // Set-ups start the server themselves, so it has to be stopped here even where a test never
    // calls StartMysqld().
    void TearDown() override { bench_.StopMysqld(); }
    // Fills the dialog as the administrator does and presses "Einrichten".
    void set_up(const std::wstring& password, bool service = false) {
        bench_.Show(dialog_);
        bench_.Type(dialog_.Edit1, std::to_wstring(bench_.tree().db_port));
        bench_.Type(dialog_.Edit2, password);
        // A click toggles the box, so it is clicked only when its state differs from the one
        // wanted.
        if (dialog_.InstallAsServiceCheckBox.checked() != service) bench_.Click(dialog_.InstallAsServiceCheckBox);
        bench_.Click(dialog_.Button1);
        // Hidden again so that a test can call set_up() more than once.
        bench_.Hide(dialog_);
    }
    std::string my_ini() { return testsupport::read_file(bench_.path("mysql\\my.ini")); }
    std::wstring setting(const wchar_t* key) { return bench_.main().GetSetting(L"general", key); }

    // Has to come before the dialog, which takes the bench's main window in its constructor and is
    // destroyed ahead of it.
    bench::DialogBench bench_;
    Tmysqlnew dialog_{app(), bench_.main()};
};

// The fresh case: mysql_p is empty, so the set-up logs in with the initial password, gives the
// panel's account a random one and then sets root's password on every host.
TEST_F(MysqlSetUp, FirstSetUpAsAProcess) {
    // How long the dialog waits for the server to come up, in milliseconds: a full minute, so a
    // slow machine does not fail the test.
    dialog_.StartWaitMs = 60000;
    // Quotes, a backslash and a semicolon would each break an SQL statement or an option file that
    // does not escape them.
    const std::string root_password = "r00t 'pw' \"q\" \\ ;";
    bench_.Show(dialog_);
    EXPECT_EQ(dialog_.caption(), L"MySQL-Server einrichten");
    EXPECT_EQ(dialog_.ComboBox1.item(dialog_.ComboBox1.item_index()), L"Produktivbetrieb");
    bench_.Screenshot(dialog_, "mysql_new");
    set_up(formkit::widen(root_password));

    EXPECT_NE(bench_.BoxTexts().find("erfolgreich eingerichtet"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(setting(L"mysql_install"), L"1");
    EXPECT_EQ(setting(L"mysql_service"), L"0");
    EXPECT_EQ(setting(L"phpmyadmin_localhost"), L"0");
    // The panel's own password: 32 letters from the system's random
    // source, taken by the server and stored encrypted.
    const std::string panel_password = mysqltest::StoredPanelPassword(bench_.main());
    EXPECT_EQ(panel_password.size(), 32u);
    EXPECT_EQ(bench_.MysqlPassword("vantora_root", "localhost"), panel_password);
    for (const char* host : {"localhost", "127.0.0.1", "::1"})
        EXPECT_EQ(bench_.MysqlPassword("root", host), root_password) << host;
    EXPECT_TRUE(bench_.CommandLinesFreeOf({panel_password, root_password, mysqltest::kInitialPassword}));
    // Every call of the client must have had its login in an option file. That file holds a
    // password in plain text, so it must be gone once the set-up is over.
    for (const bench::ToolCall& call : bench_.CallsOf("mysql")) {
        ASSERT_TRUE(call.option_file()) << call.command_line;
        EXPECT_FALSE(testsupport::file_exists(call.field("option-file-path"))) << "option file left behind";
    }

    const std::string ini = my_ini();
    EXPECT_NE(ini.find("port=" + std::to_string(bench_.tree().db_port) + "\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("bind-address=127.0.0.1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\r\nbasedir="), std::string::npos) << ini;
    // The value ends in a quotation mark and uses forward slashes, as a backslash in an option
    // file would start an escape sequence.
    EXPECT_NE(ini.find("mysql/Data\"\r\n"), std::string::npos) << "innodb_data_home_dir is quoted: " << ini;
    EXPECT_NE(ini.find("# keep me\r\n"), std::string::npos);
    // The sections after [mysqld] stay as they were, including the client's own port.
    EXPECT_NE(ini.find("[mysqldump]\r\nquick\r\n[client]\r\nport=3306\r\n"), std::string::npos);
    const std::string php = testsupport::read_file(bench_.path("phpMyAdmin\\config.inc.php"));
    const std::size_t secret = php.find("$cfg['blowfish_secret'] = '");
    // Must stop here if nothing was found, because the next line calculates with the position.
    ASSERT_NE(secret, std::string::npos) << php;
    // The text searched for is 27 characters long, so secret + 27 is the first character of the
    // value, and the distance from there to "';" is its length: 32.
    EXPECT_EQ(php.find("';", secret + 27) - (secret + 27), 32u) << php;
    // The shipped secret is the same in every installation and has to be replaced; the line below
    // it in the file must stay.
    EXPECT_EQ(php.find("shipped"), std::string::npos);
    EXPECT_NE(php.find("$i = 0;\r\n"), std::string::npos);
    // A first set-up removes the shipped redo logs; the repeated one below must keep them.
    EXPECT_FALSE(testsupport::file_exists(bench_.path("mysql\\data\\ib_logfile0")));
    EXPECT_FALSE(testsupport::file_exists(bench_.path("mysql\\data\\ib_logfile1")));
    ASSERT_EQ(bench_.firewall.size(), 1u);
    EXPECT_EQ(bench_.firewall[0].name, L"MySQL");
    EXPECT_EQ(bench_.firewall[0].executable, bench_.wfolder() + L"mysql\\bin\\mysqld.exe");
    // The main window already shows the server as running when the set-up returns.
    EXPECT_EQ(bench_.main().Label4.font_color(), panel::StateColor(panel::ServerState::Running));
}

// A repeated set-up keeps the panel's password, leaves the redo logs alone
// and sets root's password through the panel's login.
TEST_F(MysqlSetUp, RepeatedSetUpChangesOnlyRootsPassword) {
    dialog_.StartWaitMs = 60000;
    // A stored panel password is what makes this a repeated set-up. Setting and account must
    // agree, since root's password is changed through this login.
    bench_.main().UpdateSetting(L"general", L"mysql_p", formkit::widen(bench_.main().EncryptString("panel-secret")));
    bench_.SetMysqlAccount("vantora_root", "localhost", "panel-secret");
    set_up(L"another");
    EXPECT_NE(bench_.BoxTexts().find("erfolgreich"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(mysqltest::StoredPanelPassword(bench_.main()), "panel-secret");
    EXPECT_EQ(bench_.MysqlPassword("vantora_root", "localhost"), "panel-secret");
    EXPECT_EQ(bench_.MysqlPassword("root", "::1"), "another");
    EXPECT_TRUE(testsupport::file_exists(bench_.path("mysql\\data\\ib_logfile0")));
    // mysqladmin is not needed when the panel's account already has its own password.
    EXPECT_TRUE(bench_.CallsOf("mysqladmin").empty());
}

// Checks that the input is validated first: after each refusal my.ini, the firewall and the redo
// logs are as they were.
TEST_F(MysqlSetUp, RefusesBadPortsAndShortPasswordsBeforeAnythingChanges) {
    const std::string before = my_ini();
    struct Case {
        const wchar_t* port;
        const wchar_t* password;
    };
    // One fault per case: a letter in the port, no port, a port above 65535, and a five-character
    // password with a good port. The six characters of "secret" are accepted elsewhere, so the
    // limit lies between the two.
    for (const Case& c : {Case{L"33a6", L"secret"}, Case{L"", L"secret"}, Case{L"70000", L"secret"},
                          Case{L"3306", L"five5"}}) {
        SCOPED_TRACE(formkit::narrow(std::wstring(c.port) + L"/" + c.password));
        // Boxes add up over the loop, so each round counts from here: exactly one more must
        // appear.
        const std::size_t shown = bench_.boxes().size();
        bench_.Show(dialog_);
        bench_.Type(dialog_.Edit1, c.port);
        bench_.Type(dialog_.Edit2, c.password);
        bench_.Click(dialog_.Button1);
        bench_.Hide(dialog_);
        EXPECT_EQ(bench_.boxes().size(), shown + 1);
        EXPECT_EQ(my_ini(), before);
        EXPECT_TRUE(bench_.firewall.empty());
        EXPECT_TRUE(testsupport::file_exists(bench_.path("mysql\\data\\ib_logfile0")));
    }
}

TEST_F(MysqlSetUp, ATakenPortStopsTheSetUp) {
    bench_.StartMysqld();  // answers on the port the set-up is given
    const std::string before = my_ini();
    set_up(L"secret");
    EXPECT_NE(bench_.BoxTexts().find("bereits ein Server"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(my_ini(), before);
    EXPECT_EQ(setting(L"mysql_install"), L"0");
    // The port is tested before any tool runs, so the server that holds it is never sent a
    // password.
    EXPECT_TRUE(bench_.Calls().empty());
}

// A server that does not come up, or a password change the server refuses,
// is a failed set-up: said so, nothing reported as done.
TEST_F(MysqlSetUp, FailuresAreReportedAndNoPasswordIsStored) {
    // Without its program the server cannot come up, so a short wait of three seconds is enough.
    dialog_.StartWaitMs = 3000;
    DeleteFileA(bench_.path("mysql\\bin\\mysqld.exe").c_str());
    set_up(L"secret");
    EXPECT_NE(bench_.BoxTexts().find("nicht eingerichtet werden"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(setting(L"mysql_p"), L"");
    EXPECT_EQ(setting(L"mysql_install"), L"0");
    // No login may be tried when there is no server to take it.
    EXPECT_TRUE(bench_.CallsOf("mysql").empty());

    // The second failure needs a server that does start, hence the program is put back and the
    // wait made long again.
    ASSERT_TRUE(paneltest::CopyStandin("mysqld.exe", bench_.path("mysql\\bin\\mysqld.exe")));
    dialog_.StartWaitMs = 60000;
    // The first login expects the initial password, so this one makes the server refuse it.
    bench_.SetMysqlAccount("vantora_root", "localhost", "not the shipped one");
    set_up(L"secret");
    // The first failure has already left this text among the boxes. First and last occurrence
    // differ only if it was said a second time.
    EXPECT_NE(bench_.BoxTexts().rfind("nicht eingerichtet werden"), bench_.BoxTexts().find("nicht eingerichtet werden"))
        << bench_.BoxTexts();
    EXPECT_EQ(setting(L"mysql_p"), L"") << "a password the server did not take is not stored";
    EXPECT_EQ(setting(L"mysql_install"), L"0");
}

// One click on the service box clears and locks the autostart box; the next one unlocks it and
// restores the tick.
TEST_F(MysqlSetUp, TheServiceBoxGovernsTheAutostartBox) {
    bench_.Show(dialog_);
    EXPECT_TRUE(dialog_.CheckBox1.checked());
    bench_.Click(dialog_.InstallAsServiceCheckBox);
    EXPECT_FALSE(dialog_.CheckBox1.checked());
    EXPECT_FALSE(dialog_.CheckBox1.enabled());
    bench_.Click(dialog_.InstallAsServiceCheckBox);
    EXPECT_TRUE(dialog_.CheckBox1.checked());
    EXPECT_TRUE(dialog_.CheckBox1.enabled());
    bench_.Hide(dialog_);
}

// As a service without autostart: installed with --install-manual, started,
// then the passwords.
TEST_F(MysqlSetUp, SetUpAsAServiceInstalledForManualStart) {
    dialog_.StartWaitMs = 60000;
    // Asked for before the service exists, so a check that ends the test early cannot skip it.
    bench_.RemoveServiceAtEnd(L"MySQL");
    bench_.Show(dialog_);
    // set_up() shows the dialog again, and the choice made here has to survive that; the start
    // type checked at the end proves it.
    bench_.Click(dialog_.CheckBox1);  // no autostart
    set_up(L"secret", true);
    EXPECT_NE(bench_.BoxTexts().find("erfolgreich"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(setting(L"mysql_service"), L"1");
    EXPECT_TRUE(bench_.main().ServiceRunning(nullptr, L"MySQL"));
    EXPECT_EQ(bench_.MysqlPassword("root", "localhost"), "secret");
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, L"MySQL", SERVICE_QUERY_CONFIG);
    ASSERT_NE(service, nullptr);
    // The call puts the strings its structure points to into the same buffer, so sizeof the
    // structure would be too small.
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    ASSERT_TRUE(QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                                    static_cast<DWORD>(buffer.size()), &needed));
    // SERVICE_DEMAND_START is the manual start type; with autostart it would be
    // SERVICE_AUTO_START.
    EXPECT_EQ(reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data())->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

}  // namespace
