/*
 * Tests the first set-up of the FTP server as a Windows service, from the typed port, folder and
 * account to the settings file, the service, the firewall entry and the stored settings. A test
 * shows the dialog, enters the four fields with fill() and presses Button1, which does the whole
 * job; the outcome is then checked in each of those places. The service is a real one in the
 * service manager of the machine, so the fixture arranges its removal in advance. The failing
 * cases check that no service is left behind.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/servers/server_state.h"
#include "panel/dialogs/ftp/filezilla_new.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/ftp_dialogs/ftp_fixture.h"
#include "tests/panel/panel_test_support.h"

using ftptest::Changed;
using ftptest::SettingsXml;
using paneltest::app;

namespace {

// The port in the file before the set-up. The same value is used to write the file and to compare
// it afterwards; the successful test also spells it out as >21<, which has to match.
constexpr int kShippedPort = 21;

class FtpSetUp : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::write_file(file_, SettingsXml(kShippedPort));
        // Arranged before the test body runs, so a failed ASSERT that leaves the test early does
        // not skip it.
        bench_.RemoveServiceAtEnd(L"FileZillaServer");
    }
    std::string file() { return testsupport::read_file(file_); }
    std::wstring setting(const wchar_t* key) { return bench_.main().GetSetting(L"general", key); }
    // The port is taken as text so that entries which are no number, such as 2x1, can be typed
    // too.
    void fill(const std::wstring& port, const std::wstring& dir, const std::wstring& user, const std::wstring& pass) {
        bench_.Type(dialog_.Edit1, port);
        bench_.Type(dialog_.initdir, dir);
        bench_.Type(dialog_.user, user);
        bench_.Type(dialog_.pass, pass);
    }
    // Asks the service manager directly instead of the panel, with rights that only allow
    // connecting and reading. Any failure gives 0, which differs from SERVICE_DEMAND_START, so a
    // missing service cannot pass the check.
    static DWORD start_type() {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = manager ? OpenServiceW(manager, L"FileZillaServer", SERVICE_QUERY_CONFIG) : nullptr;
        DWORD type = 0;
        // Larger than the structure itself, because the call puts the strings it points to into
        // the same buffer.
        std::vector<BYTE> buffer(8192);
        DWORD needed = 0;
        if (service && QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                                           static_cast<DWORD>(buffer.size()), &needed))
            type = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data())->dwStartType;
        // Only handles that were really opened are closed, the service before its manager.
        if (service) CloseServiceHandle(service);
        if (manager) CloseServiceHandle(manager);
        return type;
    }

    // Comes before the dialog and the path, which are both built from it.
    bench::DialogBench bench_;
    TFileZillaNew dialog_{app(), bench_.main()};
    std::string file_ = bench_.path("filezilla\\FileZilla Server.xml");
};

// Every field is checked before anything changes: the file, the firewall
// and the services stay as they were, and the dialog stays ready.
TEST_F(FtpSetUp, RefusedFieldsChangeNothing) {
    struct Case {
        const wchar_t *port, *dir, *user, *pass;
        // The key of the expected message; null marks the case of a user name that is already
        // taken, which is recognised by part of its text.
        const wchar_t* message;
    };
    // The port is tried empty, with a letter, above 65535 and as 0. Then a password comes without
    // a user name, and last a name the sample file already has. All fields empty except the port
    // is no error; the tests below rely on that.
    for (const Case& c : {Case{L"", L"", L"", L"", L"port_zahl"}, Case{L"2x1", L"", L"", L"", L"port_zahl"},
                          Case{L"70000", L"", L"", L"", L"port_zahl"}, Case{L"0", L"", L"", L"", L"port_zahl"},
                          Case{L"2121", L"C:\\ftp", L"", L"pw", L"bitte_user_pass"},
                          Case{L"2121", L"C:\\ftp", L"anna", L"pw", nullptr}}) {
        SCOPED_TRACE(formkit::narrow(std::wstring(c.port) + L"/" + c.user));
        // The boxes add up over the cases, so each case must add exactly one, and back() is then
        // its message.
        const std::size_t shown = bench_.boxes().size();
        bench_.Show(dialog_);
        fill(c.port, c.dir, c.user, c.pass);
        bench_.Click(dialog_.Button1);
        ASSERT_EQ(bench_.boxes().size(), shown + 1);
        const std::string text = formkit::narrow(bench_.boxes().back().text);
        // A port out of range is told the range it must lie in.
        if (c.message && std::wstring(c.message) == L"port_zahl")
            EXPECT_NE(text.find("1 bis 65535"), std::string::npos) << text;
        if (c.message)
            EXPECT_EQ(text, formkit::narrow(bench_.main().GetTranslatedString(c.message)));
        else
            EXPECT_NE(text.find("existiert bereits"), std::string::npos) << text;
        // The button must be usable again, so that the entry can be corrected and sent without
        // reopening the dialog.
        EXPECT_TRUE(dialog_.Button1.enabled());
        bench_.Hide(dialog_);
        EXPECT_EQ(file(), SettingsXml(kShippedPort));
        EXPECT_TRUE(bench_.firewall.empty());
        EXPECT_FALSE(bench_.main().IsServiceInstalled(nullptr, L"FileZillaServer"));
    }
}

TEST_F(FtpSetUp, ADamagedSettingsFileStopsTheSetUp) {
    // Cut off after 300 bytes, so the XML is incomplete. The fields entered below are valid, which
    // leaves the file as the only reason to stop.
    const std::string damaged = SettingsXml(kShippedPort).substr(0, 300);
    testsupport::write_file(file_, damaged);
    bench_.Show(dialog_);
    fill(L"2121", L"", L"", L"");
    bench_.Click(dialog_.Button1);
    bench_.Hide(dialog_);
    EXPECT_NE(bench_.BoxTexts().find("damaged"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(file(), damaged);
    EXPECT_TRUE(bench_.firewall.empty());
    EXPECT_FALSE(bench_.main().IsServiceInstalled(nullptr, L"FileZillaServer"));
    // The stored setting must not claim an installation that never took place.
    EXPECT_EQ(setting(L"filezilla_install"), L"0");
}

// The port and the first account are in the file before the service is
// installed (the server listens on that port), the service starts on
// demand only when asked so, and the set-up waits for it to run.
TEST_F(FtpSetUp, SetsUpTheServiceWithPortAndFirstAccount) {
    // A port chosen by the test tree, not the usual 21, because the server really starts and
    // listens on it.
    const int port = bench_.tree().ftp_port;
    bench_.Show(dialog_);
    EXPECT_EQ(dialog_.caption(), bench_.main().GetTranslatedString(L"filezilla_einr"));
    bench_.Screenshot(dialog_, "filezilla_new");
    // The folder is typed with a trailing backslash; both the field and the stored permission are
    // expected without it.
    fill(std::to_wstring(port), L"C:\\ftp\\first\\", L"first", L"secret");
    ASSERT_TRUE(bench_.Click(dialog_.CheckBox1));  // no start with Windows
    ASSERT_TRUE(bench_.Click(dialog_.Checkbox6));  // delete rights
    bench_.Click(dialog_.Button1);
    bench_.Hide(dialog_);

    EXPECT_NE(bench_.BoxTexts().find(formkit::narrow(bench_.main().GetTranslatedString(L"ftp_Server_erfolg"))),
              std::string::npos)
        << bench_.BoxTexts();
    EXPECT_TRUE(bench_.main().ServiceRunning(nullptr, L"FileZillaServer"));
    EXPECT_EQ(start_type(), static_cast<DWORD>(SERVICE_DEMAND_START));
    // A service can count as running before its port accepts connections, so this polls for up to
    // 30 seconds.
    EXPECT_TRUE(paneltest::WaitFor([port] { return paneltest::PortAnswers(port); }, 30000));
    EXPECT_EQ(setting(L"filezilla_service"), L"1");
    EXPECT_EQ(setting(L"filezilla_install"), L"1");
    EXPECT_EQ(bench_.main().Label3.font_color(), panel::StateColor(panel::ServerState::Running));
    // Exactly one entry, and for the program of this test's own folder.
    ASSERT_EQ(bench_.firewall.size(), 1u);
    EXPECT_EQ(bench_.firewall[0].name, L"FileZilla");
    EXPECT_EQ(bench_.firewall[0].executable, bench_.wfolder() + L"filezilla\\FileZilla server.exe");
    EXPECT_EQ(dialog_.initdir.text(), L"C:\\ftp\\first");

    std::string expected = Changed(SettingsXml(kShippedPort), "\"Serverports\"", ">21<", ">" + std::to_string(port) + "<");
    // The account is added right before the closing tag. The one box for delete rights sets both
    // FileDelete and DirDelete to 1, while writing, appending and creating folders stay 0. The
    // folder is also marked as the home folder.
    expected = Changed(
        expected, "        </User>\r\n    </Users>", "    </Users>",
        "    <User Name=\"first\"><Option Name=\"Pass\">5ebe2294ecd0e0f08eab7690d2a6ee69</Option>"
        "<Option Name=\"Enabled\">1</Option><Option Name=\"Bypass server userlimit\">0</Option>"
        "<Option Name=\"User Limit\">0</Option><Option Name=\"IP Limit\">0</Option><Permissions>"
        "<Permission Dir=\"C:\\ftp\\first\"><Option Name=\"FileRead\">1</Option><Option Name=\"FileWrite\">0</Option>"
        "<Option Name=\"FileDelete\">1</Option><Option Name=\"FileAppend\">0</Option><Option Name=\"DirCreate\">0</Option>"
        "<Option Name=\"DirDelete\">1</Option><Option Name=\"DirList\">1</Option><Option Name=\"DirSubdirs\">1</Option>"
        "<Option Name=\"IsHome\">1</Option><Option Name=\"AutoCreate\">1</Option></Permission></Permissions>"
        "<SpeedLimits DlType=\"0\" DlLimit=\"0\" ServerDlLimitBypass=\"0\" UlType=\"0\" UlLimit=\"10\" "
        "ServerUlLimitBypass=\"0\"/></User></Users>");
    EXPECT_EQ(file(), expected);
}

TEST_F(FtpSetUp, AServerThatDoesNotComeUpIsAFailureAndNothingIsStored) {
    // Shortens the wait for a server that will never run; it has to be set before Button1 starts
    // the set-up.
    dialog_.StartWaitMs = 3000;
    // Without its program the service cannot start, while the port and the settings file are fine,
    // so the failure comes at the last stage.
    DeleteFileA(bench_.path("filezilla\\FileZilla server.exe").c_str());
    bench_.Show(dialog_);
    fill(L"2121", L"", L"", L"");
    bench_.Click(dialog_.Button1);
    bench_.Hide(dialog_);
    EXPECT_NE(bench_.BoxTexts().find(formkit::narrow(bench_.main().GetTranslatedString(L"ftp_server_einr_fail"))),
              std::string::npos)
        << bench_.BoxTexts();
    // A service that did not come up must not stay registered, and both stored settings have to
    // remain 0.
    EXPECT_FALSE(bench_.main().IsServiceInstalled(nullptr, L"FileZillaServer"));
    EXPECT_EQ(setting(L"filezilla_service"), L"0");
    EXPECT_EQ(setting(L"filezilla_install"), L"0");
}

}  // namespace
