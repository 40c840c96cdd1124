// The web server's first set-up on the bench, with the stand-in httpd.exe:
// as a process and as the service "ApacheServer", the three PHP levels, and
// the refusals that come before anything changes. Apache's parser and PHP
// judge what it wrote (referee.py).
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/process/process_search.h"
#include "panel/core/registry/machine_key.h"
#include "panel/core/utilities/port_holder.h"
#include "panel/dialogs/apache/apache_new.h"
#include "tests/panel/apache_dialogs/web_fixture.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;
using paneltest::wide;

namespace {

// Each test gets a fresh installation and dialog. As the dialog is built from the bench's main
// window, bench_ has to stay declared before it.
class ApacheSetUp : public ::testing::Test {
protected:
    void SetUp() override {
        webtest::PrepareWebInstallation(bench_);
        // Gives the server up to a minute to start on a slow machine.
        dialog_.StartWaitMs = 60000;
    }
    // Runs also after a failed assertion, so no server is left to hold the port for the next test.
    void TearDown() override { panel::KillTask(wide(bench_.tree().httpd())); }
    // Fills in and confirms the dialog as a user would, then hides it whether or not the set-up
    // succeeded, so it can be called again in a loop. The level is the index in the combo box, and
    // the same number is later stored as sec_mode.
    void set_up(const std::string& docroot, const std::wstring& port, int level, bool service) {
        bench_.Show(dialog_);
        bench_.Type(dialog_.Edit1, wide(docroot));
        bench_.Type(dialog_.Edit3, port);
        bench_.Choose(dialog_.ComboBox1, dialog_.ComboBox1.item(level));
        // A click toggles the box, so it is made only when the state differs from the wanted one.
        if (dialog_.InstallAsServiceCheckBox.checked() != service) bench_.Click(dialog_.InstallAsServiceCheckBox);
        bench_.Click(dialog_.Button1);
        bench_.Hide(dialog_);
    }
    std::wstring apache(const wchar_t* key) { return bench_.main().GetSetting(L"apache_settings", key); }
    std::wstring general(const wchar_t* key) { return bench_.main().GetSetting(L"general", key); }
    std::wstring port() { return std::to_wstring(bench_.tree().web_port); }

    bench::DialogBench bench_;
    TApacheNew dialog_{app(), bench_.main()};
};

TEST_F(ApacheSetUp, AsAProcessWithHighSecurity) {
    // This is what adds "+ExecCGI" to the level's own "-Indexes"; the service test leaves it alone
    // and gets "+Indexes" only.
    bench_.main().UpdateSetting(L"apache_settings", L"cgi_need", L"1");
    bench_.Show(dialog_);
    EXPECT_EQ(dialog_.caption(), L"Apache und PHP einrichten");
    bench_.Screenshot(dialog_, "apache_new");
    EXPECT_FALSE(dialog_.CheckBox3.checked());
    const std::string docroot = bench_.path("htdocs");
    // The trailing backslash is added on purpose, to see it removed from the stored value.
    set_up(docroot + "\\", port(), 1, false);

    EXPECT_NE(bench_.BoxTexts().find("erfolgreich eingerichtet"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(general(L"apache_install"), L"1");
    EXPECT_EQ(general(L"apache_service"), L"0");
    EXPECT_EQ(general(L"apache_localhost"), L"0") << "the shipped \"1\" is replaced";
    EXPECT_EQ(apache(L"docroot"), wide(docroot)) << "stored without its trailing backslash";
    EXPECT_EQ(apache(L"port"), port());
    EXPECT_EQ(apache(L"serverroot"), bench_.wfolder() + L"Apache2");
    EXPECT_EQ(apache(L"sec_mode"), L"1");
    EXPECT_EQ(apache(L"options"), L"-Indexes +ExecCGI");
    EXPECT_EQ(apache(L"apache_ssl"), L"1");
    // The folder had no start page in the way, so the test page was written; the service test
    // shows the opposite case.
    EXPECT_NE(testsupport::read_file(docroot + "\\index.php").find("successfully installed"), std::string::npos);
    // The bench records firewall entries and opened addresses in lists, so the test can also check
    // that there is exactly one of each.
    ASSERT_EQ(bench_.firewall.size(), 1u);
    EXPECT_EQ(bench_.firewall[0].executable, bench_.wfolder() + L"Apache2\\bin\\httpd.exe");
    ASSERT_EQ(bench_.opened.size(), 1u);
    EXPECT_EQ(bench_.opened[0].file, L"http://127.0.0.1:" + port());
    // After a successful set-up the main window offers the configuration button in place of the
    // one for creating.
    EXPECT_TRUE(bench_.main().ApacheConfigButton.visible());
    EXPECT_FALSE(bench_.main().ApacheCreateButton.visible());

    const std::string general_conf = webtest::Read(bench_, "Apache2\\conf\\vantora\\general.conf");
    EXPECT_NE(general_conf.find("Listen " + std::to_string(bench_.tree().web_port) + "\r\n"), std::string::npos);
    // The files carry the level's options: they are stored before the
    // files are written.
    EXPECT_NE(general_conf.find("    Options -Indexes +ExecCGI\r\n"), std::string::npos) << general_conf;
    // High security starts from the production php.ini, while the developer level takes the
    // development one.
    const std::string ini = webtest::Read(bench_, "php\\php.ini");
    EXPECT_NE(ini.find("; flavour: production"), std::string::npos);
    EXPECT_NE(ini.find("wget, curl"), std::string::npos);
    // PHP's command line always runs without a time limit: read here.
    EXPECT_NE(ini.find("\r\nmax_execution_time = 60\r\n"), std::string::npos);
    webtest::KeepApacheCase(bench_, "set_up_process");
    // An empty expected value means that the option is off. The long function list is compared as
    // a whole, including the names that appear in it twice.
    webtest::KeepPhpCase(bench_, "set_up_high",
                         {{"display_errors", ""}, {"allow_url_fopen", ""},
                          {"upload_max_filesize", "10M"}, {"date.timezone", "Europe/Berlin"},
                          {"disable_functions",
                           "proc_close, proc_get_status, proc_nice, proc_open, proc_terminate, system, set_time_limit, "
                           "apache_note, apache_setenv, closelog, debugger_off, debugger_on, define_syslog_variables, "
                           "openlog, syslog, pclose, wget, curl, show_source, system, shell_exec, passthru, exec, popen, "
                           "proc_open, symlink"}},
                         {"php_mbstring.dll"});
}

TEST_F(ApacheSetUp, AsAServiceInDeveloperModeWithManualStart) {
    // The service's key only under ControlSet001 of a registry root of the
    // test's own: the manual start type goes there.
    const std::wstring root = bench_.ServicesRoot();
    HKEY key = nullptr;
    ASSERT_EQ(panel::CreateMachineKey(root + L"\\ControlSet001\\Services\\ApacheServer", KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // Starts as automatic (2), so the 3 found at the end can only come from the dialog.
    DWORD automatic = 2;
    RegSetValueExW(key, L"Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&automatic), sizeof automatic);
    RegCloseKey(key);
    // Registered before the set-up creates the service, so it is removed even if a later check
    // ends the test early.
    bench_.RemoveServiceAtEnd(L"ApacheServer");
    const std::string docroot = bench_.path("www");
    // The folder and its index.html exist before the set-up, which must then leave out its own
    // index.php.
    CreateDirectoryA(docroot.c_str(), nullptr);
    testsupport::write_file(docroot + "\\index.html", "mine");
    // Shown here because the boxes are clicked before set_up, which shows the dialog a second
    // time; the checks on the start type and the test page prove that the clicks outlast that.
    bench_.Show(dialog_);
    bench_.Click(dialog_.sslcheckbox);  // SSL off: the stored value stays
    bench_.Click(dialog_.CheckBox1);    // no automatic start
    bench_.Click(dialog_.CheckBox2);    // no test page
    set_up(docroot, port(), 2, true);

    EXPECT_NE(bench_.BoxTexts().find("erfolgreich eingerichtet"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(general(L"apache_service"), L"1");
    EXPECT_EQ(general(L"apache_install"), L"1");
    EXPECT_EQ(apache(L"sec_mode"), L"2");
    // The developer level allows directory listings, unlike the high level with its "-Indexes".
    EXPECT_EQ(apache(L"options"), L"+Indexes");
    const std::string vhosts_conf = webtest::Read(bench_, "Apache2\\conf\\vantora\\vhosts.conf");
    EXPECT_NE(vhosts_conf.find("    Options +Indexes\r\n"), std::string::npos) << vhosts_conf;
    EXPECT_FALSE(testsupport::file_exists(docroot + "\\index.php")) << "an existing start page is kept";
    EXPECT_TRUE(bench_.opened.empty());
    DWORD start = 0, size = sizeof start;
    // Read back from the same test root, not from the machine's real service entry.
    ASSERT_EQ(panel::OpenMachineKey(root + L"\\ControlSet001\\Services\\ApacheServer", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegGetValueW(key, nullptr, L"Start", RRF_RT_REG_DWORD, nullptr, &start, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(start, 3u);
    EXPECT_NE(webtest::Read(bench_, "php\\php.ini").find("; flavour: development"), std::string::npos);
    // Zero means no time limit in PHP; the high level sets 60 seconds instead.
    EXPECT_NE(webtest::Read(bench_, "php\\php.ini").find("\r\nmax_execution_time = 0\r\n"), std::string::npos);
    webtest::KeepApacheCase(bench_, "set_up_service");
    webtest::KeepPhpCase(bench_, "set_up_developer",
                         {{"display_errors", "1"}, {"allow_url_fopen", "1"},
                          {"upload_max_filesize", "50M"}, {"disable_functions", ""}, {"open_basedir", ""}},
                         {"php_mbstring.dll"});
}

TEST_F(ApacheSetUp, BadOrTakenPortsStopItBeforeAnythingChanges) {
    // Kept to prove at the end that none of the refused attempts touched php.ini.
    const std::string ini = webtest::Read(bench_, "php\\php.ini");
    // This folder does not exist, and it must still be missing after all attempts.
    const std::string docroot = bench_.path("never");
    // Not a number, empty, above the highest port 65535, and zero, which is a number but no port
    // to listen on.
    for (const wchar_t* bad : {L"8o", L"", L"70000", L"0"}) {
        SCOPED_TRACE(formkit::narrow(bad));
        // The boxes add up over the rounds, so each round must add exactly one to the count before
        // it.
        const std::size_t shown = bench_.boxes().size();
        set_up(docroot, bad, 0, false);
        EXPECT_EQ(bench_.boxes().size(), shown + 1);
        EXPECT_NE(bench_.BoxTexts().find("Zahl"), std::string::npos);
    }
    // A port something listens on: said with the program holding it.
    WSADATA wsa{};
    WSAStartup(MAKEWORD(2, 2), &wsa);
    // The port in the address stays 0, so the system picks a free one and the test cannot clash
    // with a real server.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    int length = sizeof address;
    // Only now is the chosen port known; it comes in network byte order and is turned round below.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int taken = ntohs(address.sin_port);
    // Laid ready before the set-up, because the message about the taken port waits for an answer.
    bench_.AnswerBoxes({IDOK});
    set_up(docroot, std::to_wstring(taken), 0, false);
    // The listener has to stay open until set_up returns, or the port would be free when it is
    // checked.
    closesocket(listener);
    WSACleanup();
    const std::string said = bench_.BoxTexts();
    EXPECT_NE(said.find("bereits ein Server"), std::string::npos) << said;
    EXPECT_NE(said.find("Port " + std::to_string(taken)), std::string::npos) << said;
    // Wine's connection table names no owner; Windows does.
    const std::wstring holder = panel::PortHolderName(taken);
    if (!holder.empty()) {
        EXPECT_NE(said.find(formkit::narrow(holder)), std::string::npos) << said;
    }
    // Only the taken port leads to a help page; the four bad numbers before it opened nothing, so
    // the list has one entry.
    ASSERT_EQ(bench_.opened.size(), 1u);
    EXPECT_NE(bench_.opened[0].file.find(L"port_problems.php"), std::wstring::npos);

    // From here on each check stands for one step of a real set-up: the folder, the firewall
    // entry, php.ini, the stored settings and the include files. All of them must come after the
    // port check.
    EXPECT_FALSE(testsupport::file_exists(docroot));
    EXPECT_TRUE(bench_.firewall.empty());
    EXPECT_EQ(webtest::Read(bench_, "php\\php.ini"), ini);
    EXPECT_EQ(general(L"apache_install"), L"0");
    EXPECT_EQ(apache(L"docroot"), L"");
    EXPECT_FALSE(testsupport::file_exists(bench_.path("Apache2\\conf\\vantora\\general.conf")));
}

}  // namespace
