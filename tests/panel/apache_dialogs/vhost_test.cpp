// The virtual hosts on the bench: adding a plain and an SSL host, editing
// and deleting them in the manager, the default hosts shown for display
// only, and every set of include files judged by Apache's parser.
#include <windows.h>

#include <gtest/gtest.h>

#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/apache/apache_vhost_config.h"
#include "panel/dialogs/apache/apache_vhost_new.h"
#include "tests/panel/apache_dialogs/web_fixture.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;

namespace {

class VirtualHosts : public ::testing::Test {
protected:
    void SetUp() override {
        webtest::PrepareWebInstallation(bench_);
        TForm1& main = bench_.main();
        main.UpdateSetting(L"apache_settings", L"docroot", bench_.wfolder() + L"htdocs");
        main.UpdateSetting(L"apache_settings", L"serverroot", bench_.wfolder() + L"Apache2");
        main.UpdateSetting(L"apache_settings", L"sec_mode", L"2");
        adder_.OnAdded = [this] {
            manager_.GetList();
            manager_.Changed = true;
        };
    }
    void add(bool ssl, const std::wstring& name, const std::wstring& docroot) {
        bench_.Show(adder_);
        if (adder_.CheckBox1.checked() != ssl) bench_.Click(adder_.CheckBox1);
        bench_.Type(adder_.servername, name);
        bench_.Type(adder_.serveralias, L"www." + name);
        bench_.Type(adder_.docroot, docroot);
        if (ssl) {
            adder_.show_tab_sheet(adder_.TabSheet2);
            bench_.Click(adder_.Button2);
        }
        bench_.Click(adder_.Button1);
    }
    std::wstring setting(const wchar_t* key) { return bench_.main().GetSetting(L"apache_settings", key); }
    std::string vhosts() { return webtest::Read(bench_, "Apache2\\conf\\vantora\\vhosts.conf"); }
    std::vector<std::wstring> placeholder() const { return {manager_.TabSheetEmpty.text()}; }
    std::vector<std::wstring> editing() const {
        return {manager_.TabSheet1.text(), manager_.TabSheet2.text(), manager_.TabSheet3.text(),
                manager_.TabSheet5.text(), manager_.TabSheet4.text(), manager_.TabSheet6.text()};
    }

    bench::DialogBench bench_;
    TApacheVhostConfig manager_{app(), bench_.main()};
    TApacheVhostNew adder_{app(), bench_.main()};
};

TEST_F(VirtualHosts, AddEditAndDeleteHosts) {
    bench_.Show(manager_);
    EXPECT_EQ(manager_.ListView1.row_count(), 0);
    // Until a row is chosen only the placeholder page has a tab.
    EXPECT_EQ(bench_.Tabs(manager_.PageControl1), placeholder());
    EXPECT_TRUE(manager_.Label1.visible());
    EXPECT_FALSE(manager_.HostIP.visible());
    bench_.Screenshot(manager_, "apache_vhost_config_empty");
    bench_.Show(adder_);
    EXPECT_EQ(adder_.Options.text(), L"+Indexes +FollowSymLinks");
    EXPECT_EQ(adder_.hostip.text(), L"*");
    EXPECT_EQ(bench_.Tabs(adder_.PageControl1), std::vector<std::wstring>{adder_.TabSheet1.text()})
        << "no certificate page for a plain host";
    bench_.Screenshot(adder_, "apache_vhost_new");
    bench_.Hide(adder_);

    add(false, L"shop.example.org", bench_.wfolder() + L"htdocs\\shop\\");
    EXPECT_FALSE(adder_.visible());
    EXPECT_EQ(setting(L"vhost_count"), L"1");
    ASSERT_EQ(manager_.ListView1.row_count(), 1);
    EXPECT_EQ(manager_.ListView1.cell(0, 1), L"NO");
    std::string conf = vhosts();
    EXPECT_NE(conf.find("<VirtualHost *:80>\r\n   ServerName shop.example.org\r\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("htdocs\\shop\">"), std::string::npos) << "stored without the trailing backslash";

    // An SSL host needs its certificate files.
    bench_.Show(adder_);
    bench_.Click(adder_.CheckBox1);
    EXPECT_EQ(bench_.Tabs(adder_.PageControl1),
              (std::vector<std::wstring>{adder_.TabSheet1.text(), adder_.TabSheet2.text()}));
    EXPECT_EQ(adder_.port.text(), L"443");
    EXPECT_EQ(adder_.hostip.text(), L"*");
    bench_.Type(adder_.hostip, L"");
    bench_.Click(adder_.Button1);
    EXPECT_TRUE(adder_.visible());
    EXPECT_NE(bench_.BoxTexts().find("Host-IP"), std::string::npos) << "Apache takes no host without an address";
    bench_.Type(adder_.hostip, L"*");
    bench_.Click(adder_.Button1);
    EXPECT_TRUE(adder_.visible());
    EXPECT_NE(bench_.BoxTexts().find("Zertifikat"), std::string::npos);
    EXPECT_EQ(setting(L"vhost_count"), L"1");
    bench_.Hide(adder_);
    add(true, L"secure.example.org", bench_.wfolder() + L"htdocs\\secure");
    EXPECT_EQ(setting(L"vhost_count"), L"2");
    conf = vhosts();
    EXPECT_NE(conf.find("SSLEngine On\r\nSSLCertificateFile \"conf/ssl/localhost.crt\"\r\n"), std::string::npos) << conf;

    // Editing the first host: a name with a quote, extra directives.
    ASSERT_TRUE(bench_.ChooseRow(manager_.ListView1, L"shop.example.org"));
    EXPECT_EQ(manager_.HostIP.text(), L"*");
    EXPECT_TRUE(manager_.CheckBox1.checked());
    EXPECT_FALSE(manager_.KeepAliveOn.enabled());
    EXPECT_EQ(bench_.Tabs(manager_.PageControl1), editing());
    EXPECT_FALSE(manager_.Label1.visible());
    EXPECT_TRUE(manager_.HostIP.visible());
    ASSERT_TRUE(bench_.ClickTab(manager_.PageControl1, manager_.TabSheet6.text()));
    EXPECT_FALSE(manager_.GroupBox1.visible()) << "no certificate group for a plain host";
    EXPECT_FALSE(manager_.Edit5.visible());
    EXPECT_TRUE(manager_.GroupBox6.visible());
    EXPECT_TRUE(manager_.Label27.visible());
    EXPECT_FALSE(manager_.HostIP.visible());
    bench_.Screenshot(manager_, "apache_vhost_config_ssl");
    ASSERT_TRUE(bench_.ClickTab(manager_.PageControl1, manager_.TabSheet1.text()));

    bench_.Screenshot(manager_, "apache_vhost_config");
    bench_.Type(manager_.ServerAlias, L"o'shop.example.org");
    manager_.show_tab_sheet(manager_.TabSheet4);
    bench_.Type(manager_.Memo1, L"Header set X-Shop \"1\"");
    manager_.show_tab_sheet(manager_.TabSheet3);
    bench_.Click(manager_.CheckBox403);
    bench_.Type(manager_.FileName403, L"/403.html");
    bench_.Type(manager_.docroot, bench_.wfolder() + L"htdocs\\shop2\\");
    bench_.Click(manager_.Button3);
    conf = vhosts();
    EXPECT_NE(conf.find("   ServerAlias o'shop.example.org\r\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("\r\nHeader set X-Shop \"1\"\r\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("ErrorDocument 403 \"/403.html\""), std::string::npos) << conf;
    EXPECT_EQ(manager_.docroot.text(), bench_.wfolder() + L"htdocs\\shop2");
    webtest::KeepApacheCase(bench_, "vhosts_two");

    // A port the web server cannot listen on is refused, nothing stored.
    ASSERT_TRUE(bench_.ChooseRow(manager_.ListView1, L"shop.example.org"));
    bench_.Type(manager_.Port, L"8o8o");
    bench_.Click(manager_.Button3);
    EXPECT_EQ(vhosts(), conf);

    // Deleting: the default host cannot be, a host row can.
    bench_.main().UpdateSetting(L"general", L"show_default_vhosts", L"1");
    bench_.main().UpdateSetting(L"apache_settings", L"apache_ssl", L"0");
    manager_.GetList();
    ASSERT_EQ(manager_.ListView1.row_count(), 3);
    ASSERT_TRUE(bench_.ChooseRow(manager_.ListView1, L"DefaultHost"));
    EXPECT_FALSE(manager_.Button3.enabled());
    EXPECT_TRUE(manager_.Label5.visible());
    bench_.Click(manager_.Button2);
    EXPECT_NE(bench_.BoxTexts().find("markieren"), std::string::npos);
    ASSERT_TRUE(bench_.ChooseRow(manager_.ListView1, L"secure.example.org"));
    ASSERT_TRUE(bench_.ClickTab(manager_.PageControl1, manager_.TabSheet6.text()));
    EXPECT_TRUE(manager_.GroupBox1.visible());
    EXPECT_TRUE(manager_.Edit5.visible());
    EXPECT_EQ(manager_.Edit5.text(), L"conf/ssl/localhost.crt");
    EXPECT_FALSE(manager_.GroupBox6.visible());
    bench_.AnswerBoxes({IDYES, IDOK});
    bench_.Click(manager_.Button2);
    EXPECT_EQ(bench_.Tabs(manager_.PageControl1), placeholder()) << "a delete returns to the placeholder";
    EXPECT_FALSE(manager_.Edit5.visible());
    EXPECT_TRUE(manager_.Label1.visible());
    EXPECT_EQ(setting(L"vhost_count"), L"1");
    EXPECT_EQ(vhosts().find("secure.example.org"), std::string::npos);
    webtest::KeepApacheCase(bench_, "vhosts_one");

    // Closing after changes asks only while the web server runs: it does not.
    const std::size_t shown = bench_.boxes().size();
    manager_.close();
    EXPECT_EQ(bench_.boxes().size(), shown);
}

TEST_F(VirtualHosts, AHostTheFilesCannotTakeIsNotKept) {
    bench_.Show(manager_);
    add(false, L"bad.example.org\r\nInclude C:\\x.conf", bench_.wfolder() + L"htdocs\\bad");
    EXPECT_TRUE(adder_.visible());
    EXPECT_EQ(manager_.ListView1.row_count(), 0);
    EXPECT_EQ(setting(L"vhost_count"), L"0");
    bench_.Hide(adder_);
    bench_.Hide(manager_);
}

}  // namespace
