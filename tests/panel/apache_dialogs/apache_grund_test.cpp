// The web server's base settings on the bench: shown from the settings,
// saved into them and into the include files (judged by Apache's parser),
// the service's start type in the control set that holds it, ports checked
// before anything is stored, and the restart question only while the web
// server runs.
#include <windows.h>

#include <gtest/gtest.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/process/process_search.h"
#include "panel/core/registry/machine_key.h"
#include "panel/dialogs/apache/apache_grund.h"
#include "tests/panel/apache_dialogs/web_fixture.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;
using paneltest::wide;

namespace {

// The dialog is built from the bench's main window, so bench_ must be declared first; it is then
// also destroyed last. Both exist before SetUp writes the settings, which works because the dialog
// takes its values when it is shown.
class ApacheBase : public ::testing::Test {
protected:
    void SetUp() override {
        webtest::PrepareWebInstallation(bench_);
        TForm1& main = bench_.main();
        main.UpdateSetting(L"apache_settings", L"docroot", bench_.wfolder() + L"htdocs");
        main.UpdateSetting(L"apache_settings", L"serverroot", bench_.wfolder() + L"Apache2");
        // A page of its own for 403 and none for 404 lets the first test see both states of the
        // error page boxes.
        main.UpdateSetting(L"apache_settings", L"403_page", L"/errors/403.html");
        // Deliberately not a level the combo box offers.
        main.UpdateSetting(L"apache_settings", L"error_loglevel", L"loud");
        // The service mode is the default here; the tests that need a plain process set this back
        // to "0".
        main.UpdateSetting(L"general", L"apache_service", L"1");
        main.UpdateSetting(L"general", L"apache_localhost", L"0");
    }
    std::wstring apache(const wchar_t* key) { return bench_.main().GetSetting(L"apache_settings", key); }

    bench::DialogBench bench_;
    TApacheGrund dialog_{app(), bench_.main()};
};

TEST_F(ApacheBase, ShowsAndSavesEverySettingIntoTheIncludeFiles) {
    const std::wstring root = bench_.ServicesRoot();
    // The key is created under ControlSet002 only, so the dialog has to search the control sets
    // and cannot rely on the first.
    HKEY key = nullptr;
    ASSERT_EQ(panel::CreateMachineKey(root + L"\\ControlSet002\\Services\\ApacheServer", KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // For a Windows service, Start 3 means on demand and 2 means automatic.
    DWORD manual = 3;
    RegSetValueExW(key, L"Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&manual), sizeof manual);
    RegCloseKey(key);

    bench_.Show(dialog_);
    EXPECT_EQ(dialog_.caption(), L"Apache-Grundeinstellungen");
    EXPECT_TRUE(dialog_.InstallAsServiceCheckBox.checked());
    EXPECT_TRUE(dialog_.CheckBox1.enabled());
    EXPECT_FALSE(dialog_.CheckBox1.checked()) << "manual start read from ControlSet002";
    dialog_.show_tab_sheet(dialog_.TabSheet3);
    // A checked box stands for Apache's own error page and disables the file name beside it. 403
    // has a stored page, so its box is clear and the field can be edited.
    EXPECT_FALSE(dialog_.CheckBox403.checked());
    EXPECT_TRUE(dialog_.FileName403.enabled());
    EXPECT_EQ(dialog_.FileName403.text(), L"/errors/403.html");
    EXPECT_TRUE(dialog_.Checkbox404.checked());
    EXPECT_FALSE(dialog_.FileName404.enabled());
    EXPECT_EQ(dialog_.ComboBox2.item_index(), -1) << "a stored level not in the list";
    ASSERT_TRUE(bench_.ClickTab(dialog_.PageControl1, dialog_.TabSheet6.text()));
    // SSL is still on at this point, so the memo for extra SSL lines shows; the second half of the
    // test turns it off.
    EXPECT_TRUE(dialog_.weitere_ssl.visible());
    dialog_.show_tab_sheet(dialog_.TabSheet1);
    bench_.Screenshot(dialog_, "apache_grund");

    bench_.Type(dialog_.servername, L"www.example.org");
    bench_.Type(dialog_.AllowOverride, L"All");
    bench_.Type(dialog_.Options, L"-Indexes +FollowSymLinks");
    // The box was clear because of the manual start, so one click asks for automatic start and
    // must turn the 3 in the registry into 2.
    bench_.Click(dialog_.CheckBox1);  // automatic start
    bench_.Click(dialog_.CheckBox3);  // loopback only
    dialog_.show_tab_sheet(dialog_.TabSheet2);
    // Choosing a listed level replaces the stored "loud", which the dialog could not show.
    bench_.Choose(dialog_.ComboBox2, L"notice");
    dialog_.show_tab_sheet(dialog_.TabSheet3);
    bench_.Click(dialog_.CheckBox403);
    EXPECT_FALSE(dialog_.FileName403.enabled());
    // Clearing the box enables the file name, so the click has to come before the typing.
    bench_.Click(dialog_.Checkbox404);
    bench_.Type(dialog_.FileName404, L"/missing.html");
    dialog_.show_tab_sheet(dialog_.TabSheet4);
    bench_.Click(dialog_.KeepAliveOn);
    bench_.Type(dialog_.KeepAliveDelay, L"15");
    bench_.Type(dialog_.weitere, L"ServerSignature Off\r\nServerTokens Prod");
    bench_.Type(dialog_.ssl_chain, L"conf/ssl/chain.pem");
    bench_.Click(dialog_.Button1);
    EXPECT_FALSE(dialog_.visible());

    EXPECT_EQ(apache(L"servername"), L"www.example.org");
    EXPECT_EQ(apache(L"error_loglevel"), L"notice");
    // Checking the box stores the word "default" in place of "/errors/403.html".
    EXPECT_EQ(apache(L"403_page"), L"default");
    EXPECT_EQ(apache(L"404_page"), L"/missing.html");
    EXPECT_EQ(apache(L"KeepAliveOn"), L"1");
    EXPECT_EQ(apache(L"weitere"), L"ServerSignature Off\r\nServerTokens Prod");
    EXPECT_EQ(bench_.main().GetSetting(L"general", L"apache_localhost"), L"1");
    DWORD start = 0, size = sizeof start;
    // The start type is read from the same control set the test prepared, to prove that the save
    // wrote to the one where the service was found.
    ASSERT_EQ(panel::OpenMachineKey(root + L"\\ControlSet002\\Services\\ApacheServer", KEY_READ, &key), ERROR_SUCCESS);
    RegGetValueW(key, nullptr, L"Start", RRF_RT_REG_DWORD, nullptr, &start, &size);
    RegCloseKey(key);
    EXPECT_EQ(start, 2u);
    const std::string general = webtest::Read(bench_, "Apache2\\conf\\vantora\\general.conf");
    EXPECT_NE(general.find("ServerName www.example.org\r\n"), std::string::npos) << general;
    EXPECT_NE(general.find("ErrorDocument 404 \"/missing.html\"\r\n"), std::string::npos) << general;
    // One search text covers both lines, so it also fixes their order and the line ends between
    // them.
    EXPECT_NE(general.find("KeepAlive On\r\nKeepAliveTimeout 15\r\n"), std::string::npos);
    // The loopback box puts the address in front of the port; without it the line holds only the
    // port.
    EXPECT_NE(general.find("Listen 127.0.0.1:"), std::string::npos);
    EXPECT_EQ(bench_.boxes().size(), 0u) << "the web server is stopped: nothing is asked";
    EXPECT_FALSE(bench_.main().ApacheRestartTimer.enabled());
    // Has to come before the next save, which writes the same include files again.
    webtest::KeepApacheCase(bench_, "base_settings");

    // SSL off: ssl.conf empty; the extra-SSL memo follows the stored value.
    bench_.Show(dialog_);
    dialog_.show_tab_sheet(dialog_.TabSheet5);
    // A click toggles the box, and SSL was on, so this turns it off.
    bench_.Click(dialog_.sslcheckbox);
    bench_.Click(dialog_.Button1);
    EXPECT_EQ(apache(L"apache_ssl"), L"0");
    EXPECT_EQ(webtest::Read(bench_, "Apache2\\conf\\vantora\\ssl.conf"), "");
    // Shown again so that the memo's visibility comes from the value just stored.
    bench_.Show(dialog_);
    ASSERT_TRUE(bench_.ClickTab(dialog_.PageControl1, dialog_.TabSheet6.text()));
    EXPECT_TRUE(dialog_.weitere.visible());
    EXPECT_FALSE(dialog_.weitere_ssl.visible()) << "hidden, also when its page is chosen";
    EXPECT_FALSE(dialog_.Label22.visible());
    bench_.Screenshot(dialog_, "apache_grund_weitere_no_ssl");
    bench_.Hide(dialog_);
    webtest::KeepApacheCase(bench_, "base_settings_no_ssl");
}

TEST_F(ApacheBase, ProcessModeLeavesTheRegistryAlone) {
    bench_.main().UpdateSetting(L"general", L"apache_service", L"0");
    const std::wstring root = bench_.ServicesRoot();
    bench_.Show(dialog_);
    EXPECT_FALSE(dialog_.InstallAsServiceCheckBox.checked());
    // Without a service there is no start type to choose.
    EXPECT_FALSE(dialog_.CheckBox1.enabled());
    bench_.Click(dialog_.Button1);
    HKEY key = nullptr;
    // The test created no key under this root, so an open that fails proves the save created none
    // either.
    EXPECT_NE(panel::OpenMachineKey(root + L"\\ControlSet001", KEY_READ, &key), ERROR_SUCCESS);
}

TEST_F(ApacheBase, BadPortsAndBrokenValuesChangeNothing) {
    // The include files are written once beforehand so that there is a known content to compare
    // with after each refusal.
    bench_.main().WriteApacheConfig();
    const std::string before = webtest::Read(bench_, "Apache2\\conf\\vantora\\general.conf");
    // One text is no number at all, the other is one above the highest port, 65535. Each goes to a
    // different field, so both ports are known to be checked.
    for (const auto& [field, text] : {std::pair{&dialog_.port, L"eighty"}, std::pair{&dialog_.sslport, L"65536"}}) {
        SCOPED_TRACE(formkit::narrow(text));
        bench_.Show(dialog_);
        // A valid change goes along with the bad port, and it must not be stored either.
        bench_.Type(dialog_.servername, L"changed.example.org");
        bench_.Type(*field, text);
        bench_.Click(dialog_.Button1);
        EXPECT_TRUE(dialog_.visible());
        EXPECT_NE(bench_.BoxTexts().find("Zahl"), std::string::npos);
        EXPECT_EQ(apache(L"servername"), L"localhost");
        bench_.Hide(dialog_);
    }
    // A value Apache would refuse, or that would break out of its line, is
    // refused by the writer: the files keep what they held, the dialog
    // stays open, and nothing of it is stored, so the next write (a new
    // virtual host) still works.
    struct Broken {
        // The field that gets the bad text; the dialog's other fields stay valid, so a refusal can
        // only come from this one.
        formkit::Control* field;
        const wchar_t* text;
    };
    // The rows cover a line break that would bring in a second directive, an empty name, a delay
    // that is no number, a section end without its start, and a section start without its end.
    for (const Broken& b : {Broken{&dialog_.servername, L"evil\r\nInclude C:\\other.conf"},
                            Broken{&dialog_.servername, L""}, Broken{&dialog_.KeepAliveDelay, L"abc"},
                            Broken{&dialog_.weitere, L"</Directory>"}, Broken{&dialog_.weitere, L"<Location /x>"}}) {
        SCOPED_TRACE(formkit::narrow(b.text));
        bench_.Show(dialog_);
        bench_.Type(dialog_.Options, L"-Indexes");
        bench_.Type(*b.field, b.text);
        // Boxes from earlier rounds stay in the list, so the count is taken before the click and
        // must grow by exactly one.
        const std::size_t shown = bench_.boxes().size();
        bench_.Click(dialog_.Button1);
        EXPECT_TRUE(dialog_.visible());
        ASSERT_EQ(bench_.boxes().size(), shown + 1);
        // Said in the panel's language.
        EXPECT_NE(bench_.boxes().back().text.find(L"es wurde nichts geschrieben"), std::wstring::npos)
            << formkit::narrow(bench_.boxes().back().text);
        // The whole file is compared, so even a partly written one would be noticed.
        EXPECT_EQ(webtest::Read(bench_, "Apache2\\conf\\vantora\\general.conf"), before);
        EXPECT_EQ(apache(L"servername"), L"localhost");
        EXPECT_EQ(apache(L"KeepAliveDelay"), L"5");
        EXPECT_EQ(apache(L"weitere"), L"");
        EXPECT_NE(apache(L"options"), L"-Indexes") << "nothing of the refused save is stored";
        bench_.Hide(dialog_);
        // Writing again from the stored settings would throw if the refused value had reached
        // them.
        EXPECT_NO_THROW(bench_.main().WriteApacheConfig());
    }
}

TEST_F(ApacheBase, SavingWhileTheWebServerRunsOffersARestart) {
    bench_.main().UpdateSetting(L"general", L"apache_service", L"0");
    // The server must listen on the bench's own port, because that is the one the wait below asks.
    bench_.main().UpdateSetting(L"apache_settings", L"port", std::to_wstring(bench_.tree().web_port));
    bench_.main().DoApacheStart();
    // The start does not wait for the server, and the restart question is asked only while it
    // runs, so the test waits up to 30 seconds for the port to answer.
    ASSERT_TRUE(paneltest::WaitFor([&] { return paneltest::PortAnswers(bench_.tree().web_port); }, 30000));
    // The answer is laid ready first, since the question comes up during the click on the save
    // button.
    bench_.AnswerBoxes({IDYES});
    bench_.Show(dialog_);
    bench_.Click(dialog_.Button1);
    EXPECT_NE(bench_.BoxTexts().find("neu gestartet"), std::string::npos) << bench_.BoxTexts();
    EXPECT_TRUE(bench_.main().ApacheRestartTimer.enabled());
    // Yes only arms the timer; it is stopped here so that no restart begins while the test is
    // clearing up.
    bench_.main().ApacheRestartTimer.set_enabled(false);
    panel::KillTask(wide(bench_.tree().httpd()));
}

}  // namespace
