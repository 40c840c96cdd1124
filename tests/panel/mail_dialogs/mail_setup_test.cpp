// The mail server's set-up dialog: the licence box, the two ways of
// starting, and what it reports when the server does not come up.
#include <windows.h>

#include <gtest/gtest.h>

#include "panel/dialogs/mail/mailserver_config.h"
#include "panel/dialogs/mail/mailserver_new.h"
#include "tests/panel/mail_dialogs/mail_fixture.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;

namespace {

class MailSetUp : public ::testing::Test {
protected:
    void SetUp() override { mailtest::PrepareMailFolder(bench_); }
    std::wstring general(const wchar_t* key) { return bench_.main().GetSetting(L"general", key); }
    bench::DialogBench bench_;
    TTolvaneMailserverNew dialog_{app(), bench_.main()};
};

TEST_F(MailSetUp, WithoutTheLicenceNothingChanges) {
    bench_.Show(dialog_);
    EXPECT_FALSE(dialog_.Edit1.text().empty()) << "filled with the computer name";
    bench_.Screenshot(dialog_, "tolvane_mailserver_new");
    RECT before{}, after{};
    GetWindowRect(dialog_.handle(), &before);
    const std::wstring caption = dialog_.Button1.text();
    bench_.Click(dialog_.Button1);
    GetWindowRect(dialog_.handle(), &after);
    EXPECT_NE(bench_.BoxTexts().find("Akzeptieren Sie die Lizenz?"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(dialog_.Button1.text(), caption);
    EXPECT_TRUE(dialog_.Button1.enabled());
    EXPECT_EQ(after.top, before.top);
    EXPECT_TRUE(bench_.firewall.empty());
    EXPECT_EQ(bench_.main().GetSetting(L"mail_settings", L"hostname"), L"mail.example");
    bench_.Hide(dialog_);
}

// The core is started but never comes up (the bench only records the
// start): the set-up says so instead of reporting success.
TEST_F(MailSetUp, AServerThatDoesNotStartIsNotReportedAsSetUp) {
    dialog_.StartWaitMs = 1500;
    bench_.Show(dialog_);
    bench_.Type(dialog_.Edit1, L"mx.example");
    bench_.Click(dialog_.InstallAsServiceCheckBox);
    EXPECT_FALSE(dialog_.CheckBox5.enabled());
    EXPECT_FALSE(dialog_.CheckBox5.checked());
    bench_.Click(dialog_.CheckBox1);
    bench_.Click(dialog_.Button1);

    EXPECT_EQ(bench_.BoxTexts().find("erfolgreich"), std::string::npos) << bench_.BoxTexts();
    EXPECT_NE(bench_.BoxTexts().find("nicht starten"), std::string::npos) << bench_.BoxTexts();
    EXPECT_NE(general(L"tolvane_install"), L"1");
    EXPECT_EQ(general(L"tolvane_service"), L"0");
    EXPECT_TRUE(dialog_.Button1.enabled());
    ASSERT_EQ(bench_.opened.size(), 1u);
    EXPECT_EQ(bench_.opened[0].file, bench_.wfolder() + L"Tolvane\\tolvane.exe");
    EXPECT_EQ(bench_.opened[0].parameters, L"-W");
    ASSERT_EQ(bench_.firewall.size(), 1u);
    EXPECT_EQ(bench_.firewall[0].name, L"Tolvane/32");
    // The settings and the configuration are written all the same.
    EXPECT_EQ(bench_.main().GetSetting(L"mail_settings", L"hostname"), L"mx.example");
    const std::string ini = mailtest::Read(bench_, "Tolvane\\Tolvane.ini");
    EXPECT_NE(ini.find("myname: mx.example\r\n"), std::string::npos) << ini;
    EXPECT_TRUE(bench_.CallsOf("net").empty());
    EXPECT_FALSE(bench_.main().IsServiceInstalled(nullptr, L"Tolvane32Monitoring"));
}

// A fresh installation has no configuration of the core: the set-up starts
// from the default one and writes each domain once. A host name the core
// cannot take is refused before any setting is stored or anything else done.
TEST_F(MailSetUp, StartsFromTheDefaultConfigurationAndChecksFirst) {
    ASSERT_TRUE(DeleteFileA(bench_.path("Tolvane\\Tolvane.ini").c_str()));
    dialog_.StartWaitMs = 1500;
    bench_.Show(dialog_);
    bench_.Type(dialog_.Edit1, L"bad:name");
    bench_.Click(dialog_.CheckBox1);
    bench_.Click(dialog_.Button1);
    EXPECT_NE(bench_.BoxTexts().find("es wurde nichts geschrieben"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(bench_.main().GetSetting(L"mail_settings", L"hostname"), L"mail.example");
    bench_.main().ZQuery1.set_sql(L"SELECT COUNT(*) FROM mail_domains");
    bench_.main().ZQuery1.open();
    EXPECT_EQ(bench_.main().ZQuery1.field(0), L"0");
    bench_.main().ZQuery1.close();
    EXPECT_EQ(mailtest::Read(bench_, "Tolvane\\Tolvane.ini"), "<missing>");
    EXPECT_TRUE(bench_.firewall.empty());

    bench_.Type(dialog_.Edit1, L"MX.example");
    bench_.Click(dialog_.Button1);
    const std::string ini = mailtest::Read(bench_, "Tolvane\\Tolvane.ini");
    EXPECT_NE(ini.find("myname: MX.example\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("POLL: 2\r\n"), std::string::npos) << ini;
    const std::size_t domains = ini.find("[Domains]\r\n");
    ASSERT_NE(domains, std::string::npos) << ini;
    EXPECT_EQ(ini.substr(domains, ini.find("[", domains + 1) - domains), "[Domains]\r\nMX.example : MX.example\r\n\r\n")
        << ini;
    bench_.Hide(dialog_);
}

// Under the monitor service without autostart: q32m installs it, its start
// type is manual and it runs as its own process; the configuration dialog
// later shows that start type and its save keeps it.
TEST_F(MailSetUp, UnderTheMonitorServiceForManualStart) {
    bench_.RemoveServiceAtEnd(L"Tolvane32Monitoring");
    bench_.Show(dialog_);
    bench_.Type(dialog_.Edit1, L"mail.example");
    bench_.Click(dialog_.CheckBox5);
    bench_.Click(dialog_.CheckBox1);
    bench_.Click(dialog_.Button1);

    EXPECT_NE(bench_.BoxTexts().find("erfolgreich eingerichtet"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(general(L"tolvane_install"), L"1");
    EXPECT_EQ(general(L"tolvane_service"), L"1");
    EXPECT_TRUE(bench_.main().ServiceRunning(nullptr, L"Tolvane32Monitoring"));
    auto start_type = [] {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = OpenServiceW(manager, L"Tolvane32Monitoring", SERVICE_QUERY_CONFIG);
        std::vector<BYTE> buffer(8192);
        DWORD needed = 0, start = 0, type = 0;
        if (QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()), 8192, &needed)) {
            start = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data())->dwStartType;
            type = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data())->dwServiceType;
        }
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return std::make_pair(start, type);
    };
    EXPECT_EQ(start_type(), std::make_pair(DWORD{SERVICE_DEMAND_START}, DWORD{SERVICE_WIN32_OWN_PROCESS}));
    // The domain is there once, the host name.
    bench_.main().ZQuery1.set_sql(L"SELECT domain FROM mail_domains");
    bench_.main().ZQuery1.open();
    ASSERT_FALSE(bench_.main().ZQuery1.eof());
    EXPECT_EQ(bench_.main().ZQuery1.field(0), L"mail.example");
    bench_.main().ZQuery1.close();

    TTolvaneMailServerConfig config(app(), bench_.main());
    bench_.Show(config);
    EXPECT_TRUE(config.InstallAsServiceCheckBox.checked());
    EXPECT_TRUE(config.Checkbox6.enabled());
    EXPECT_FALSE(config.Checkbox6.checked()) << "loaded from the service, not left at its design value";
    bench_.AnswerBoxes({IDNO});
    bench_.Click(config.Button1);
    EXPECT_NE(bench_.BoxTexts().find("neu gestartet"), std::string::npos) << "the server runs: " << bench_.BoxTexts();
    EXPECT_FALSE(bench_.main().TolvaneRestartTimer.enabled());
    EXPECT_EQ(start_type().first, DWORD{SERVICE_DEMAND_START});
}

}  // namespace
