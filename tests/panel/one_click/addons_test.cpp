// Add-ons on the dialog bench: the manager and its progress dialog against
// a download server of the test's own, with the main window whose menu
// shows the installed ones.
#include <windows.h>

#include <gtest/gtest.h>

#include "panel/core/download/http_download.h"
#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/addons/addons_config.h"
#include "panel/dialogs/addons/addons_installation.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/panel_test_support.h"
#include "tests/panel/updates/update_site.h"

using paneltest::app;
using paneltest::wide;

namespace {

// Joins the add-on manager, its progress dialog, a main window and a local download server. A test
// first puts files into the site's archive folders, then calls serve(), shows the manager and
// installs by name; afterwards it compares the folders, the settings, the virtual hosts and the
// texts of the boxes.
class Addons : public ::testing::Test {
protected:
    // Gives the web server a document root and options without CGI, so a change made by an
    // interpreter can be seen.
    void SetUp() override {
        CreateDirectoryA(bench_.path("htdocs").c_str(), nullptr);
        CreateDirectoryA(bench_.path("Apache2\\conf\\vantora").c_str(), nullptr);
        set(L"apache_settings", L"docroot", bench_.wfolder() + L"htdocs");
        set(L"apache_settings", L"options", L"-Indexes");
        // Three hosts for the three cases of switching CGI on: options without ExecCGI, options
        // that already have it, and an option written without a sign.
        for (const wchar_t* options : {L"-Indexes", L"+ExecCGI -Indexes", L"FollowSymLinks"}) {
            bench_.main().ZQuery1.set_sql(
                L"INSERT INTO vhost (hostip, port, servername, docroot, options, allowoverride, ssl) "
                L"VALUES ('*', '80', 'site.example', 'C:\\sites', :options, 'None', '0')");
            bench_.main().ZQuery1.bind("options", options);
            bench_.main().ZQuery1.exec_sql();
        }
        // The manager opens the progress dialog through this pointer, so it has to be set before
        // the first install.
        config_.Installation = &installation_;
    }
    void set(const wchar_t* table, const wchar_t* key, const std::wstring& value) {
        bench_.main().UpdateSetting(table, key, value);
    }
    // Starts the server; the packed archives move to where the panel asks
    // for add-ons (the server packs only folders at its top level).
    void serve() {
        // Archive folders must be filled before this call, because the archives are packed when
        // the server starts.
        ASSERT_TRUE(site_.start());
        CreateDirectoryA(site_.file("downloads").c_str(), nullptr);
        CreateDirectoryA(site_.file("downloads\\addons").c_str(), nullptr);
        // A test may fill only some of these folders; the move of an archive that does not exist
        // simply fails, and its result is not looked at.
        for (const char* archive : {"Python", "perl", "DatabaseBrowser"})
            MoveFileA(site_.file(std::string(archive) + ".7z").c_str(),
                      site_.file(std::string("downloads\\addons\\") + archive + ".7z").c_str());
        set(L"general", L"download_server", wide(site_.base_url()));
    }
    std::wstring setting(const wchar_t* table, const wchar_t* key) { return bench_.main().GetSetting(table, key); }
    // Sorted by id, so the entries come in the order in which SetUp() inserted the hosts and can
    // be compared by position.
    std::vector<std::wstring> vhost_options() {
        std::vector<std::wstring> out;
        bench_.main().ZQuery1.set_sql(L"SELECT options FROM vhost ORDER BY id");
        for (bench_.main().ZQuery1.open(); !bench_.main().ZQuery1.eof(); bench_.main().ZQuery1.next())
            out.push_back(bench_.main().ZQuery1.field(0));
        bench_.main().ZQuery1.close();
        return out;
    }
    // Joins the first and third column of each row, giving for example "Python 42,8MB".
    std::vector<std::wstring> rows(formkit::Control& list) {
        std::vector<std::wstring> out;
        for (int row = 0; row < list.row_count(); ++row) out.push_back(list.cell(row, 0) + L" " + list.cell(row, 2));
        return out;
    }
    // Installs the add-on through the manager; screenshot: the progress
    // dialog's picture once it is done.
    void install(const std::wstring& name, const std::string& screenshot = "") {
        ASSERT_TRUE(bench_.ChooseRow(config_.ListView1, name));
        // The click returns only when the progress dialog has closed, so everything to be done
        // meanwhile is passed along as the second function.
        bench_.WhileModal([&] { bench_.Click(config_.Button1); },
                          [&](formkit::Form& form) {
                              EXPECT_EQ(&form, &installation_);
                              ASSERT_TRUE(paneltest::WaitFor(
                                  [&] {
                                      // The dialog moves on through the message queue, so waiting
                                      // without emptying the queue would never see the result
                                      // change from Pending.
                                      app().process_messages();
                                      return installation_.Result != TAddonsInstallation::Outcome::Pending;
                                  },
                                  60000));
                              // The close button must be usable once there is a result; clicking
                              // it ends the modal dialog and lets the outer click return.
                              EXPECT_TRUE(installation_.Button1.enabled());
                              if (!screenshot.empty()) bench_.Screenshot(installation_, screenshot);
                              bench_.Click(installation_.Button1);
                          });
        // The lists follow two seconds after the dialog closed.
        EXPECT_TRUE(config_.Timer1.enabled());
        // Calls the timer's handler directly instead of waiting the two seconds.
        config_.Timer1Timer();
    }

    // Members are destroyed from the last to the first: the dialogs before the main window they
    // were built with, and the download server after everything that may still ask it.
    paneltest::UpdateSite site_;
    bench::DialogBench bench_;
    TAddonsConfig config_{app(), bench_.main()};
    TAddonsInstallation installation_{app(), bench_.main()};
};

// The whole life of an interpreter: offered, downloaded, unpacked, entered in the settings, the
// hosts and the menu, and removed again.
TEST_F(Addons, InterpreterInstalledShownAndRemoved) {
    site_.add_file("Python", "python.exe", "MZ python");
    // A file in a subfolder shows that the archive's folders are kept when it is unpacked.
    site_.add_file("Python", "Lib\\os.py", "import nt\r\n");
    serve();

    bench_.Show(config_);
    // The full list in its order, so an added or renamed add-on or a changed size has to be
    // entered here too.
    EXPECT_EQ(rows(config_.ListView1), (std::vector<std::wstring>{L"Python 42,8MB", L"Perl 183,0MB",
                                                                   L"SQLite Database Browser 16,4MB",
                                                                   L"MySQL Workbench 90,4MB"}));
    EXPECT_TRUE(rows(config_.ListView2).empty());
    bench_.Screenshot(config_, "addons_config");
    install(L"Python", "addons_installation");
    ASSERT_EQ(installation_.Result, TAddonsInstallation::Outcome::Done) << formkit::narrow(installation_.FailureReason);

    EXPECT_EQ(testsupport::read_file(bench_.path("Python\\Lib\\os.py")), "import nt\r\n");
    EXPECT_EQ(setting(L"addons", L"python_install"), L"1");
    EXPECT_EQ(setting(L"apache_settings", L"cgi_need"), L"1");
    // An interpreter needs CGI, so ExecCGI is added at the end of the existing options.
    EXPECT_EQ(setting(L"apache_settings", L"options"), L"-Indexes ExecCGI");
    // The second host already has "+ExecCGI" and must not get it twice; the other two gain it at
    // the end.
    EXPECT_EQ(vhost_options(),
              (std::vector<std::wstring>{L"-Indexes ExecCGI", L"+ExecCGI -Indexes", L"FollowSymLinks ExecCGI"}));
    EXPECT_TRUE(bench_.main().find_menu_item(L"Python1")->visible());
    // The SetUp() creates only the folder, so the file proves that the web server's configuration
    // was written.
    EXPECT_TRUE(testsupport::file_exists(bench_.path("Apache2\\conf\\vantora\\general.conf")));
    // The log shows that the archive was asked for by its path on the configured server.
    EXPECT_NE(site_.log().find("/downloads/addons/Python.7z direct JEDI-VCL"), std::string::npos) << site_.log();
    EXPECT_NE(bench_.BoxTexts().find("erfolgreich installiert"), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(rows(config_.ListView2), std::vector<std::wstring>{L"Python 42,8MB"});

    // Removal: folder, key and menu entry go; CGI stays on.
    ASSERT_TRUE(bench_.ChooseRow(config_.ListView2, L"Python"));
    bench_.Click(config_.Button2);
    EXPECT_FALSE(testsupport::file_exists(bench_.path("Python")));
    EXPECT_EQ(setting(L"addons", L"python_install"), L"0");
    EXPECT_EQ(setting(L"apache_settings", L"cgi_need"), L"1");
    EXPECT_FALSE(bench_.main().find_menu_item(L"Python1")->visible());
    EXPECT_NE(bench_.BoxTexts().find("erfolgreich entfernt"), std::string::npos) << bench_.BoxTexts();
    EXPECT_TRUE(rows(config_.ListView2).empty());
}

// Files placed but the web server's configuration refused (a setting it
// cannot take): the outcome shown is the state left behind, an installed
// add-on whose configuration is still to be written.
TEST_F(Addons, AnInstallWhoseWebConfigurationFailsIsReportedAsPartial) {
    site_.add_file("Python", "python.exe", "MZ python");
    serve();
    set(L"apache_settings", L"KeepAliveDelay", L"abc");
    // KeepAliveDelay is "abc" by now, a text where the configuration needs a number, so writing it
    // fails after the files are in place.
    bench_.Show(config_);
    install(L"Python");
    EXPECT_EQ(installation_.Result, TAddonsInstallation::Outcome::Partial);
    // The reason has to name the setting, so the administrator knows which one to correct.
    EXPECT_NE(formkit::narrow(installation_.FailureReason).find("KeepAliveDelay"), std::string::npos)
        << formkit::narrow(installation_.FailureReason);
    // The files are there, so the add-on counts as installed and can be removed through the
    // manager like any other.
    EXPECT_EQ(setting(L"addons", L"python_install"), L"1");
    EXPECT_TRUE(testsupport::file_exists(bench_.path("Python\\python.exe")));
    EXPECT_EQ(rows(config_.ListView2), std::vector<std::wstring>{L"Python 42,8MB"});
    const std::string said = bench_.BoxTexts();
    // Both messages must appear, the success and the web server's failure, while the text for a
    // failed installation must not.
    EXPECT_NE(said.find("erfolgreich installiert"), std::string::npos) << said;
    EXPECT_NE(said.find("Webservers konnte"), std::string::npos) << said;
    EXPECT_EQ(said.find("nicht installiert"), std::string::npos) << said;
}

// Three installs in one session: a tool that needs no CGI, an archive with a path leading out of
// its folder, and a download the server does not have. The settings of the first must not be
// disturbed by the two that fail.
TEST_F(Addons, ToolChangesNoWebSettingAndHostileArchivesAreRefused) {
    site_.add_file("DatabaseBrowser", "DataBaseBrowser.exe", "MZ browser");
    site_.add_file("perl", "perl.exe", "MZ perl");
    site_.add_file("perl", "evil.txt", "evil");
    // Each line holds a packed name, a tab and the name to put in its place, so the archive's
    // entry becomes "..\..\evil.txt", two folders above the target.
    testsupport::write_file(site_.archive_folder("perl") + "\\.rename", "evil.txt\t..\\..\\evil.txt\n");
    serve();
    bench_.Show(config_);

    install(L"SQLite Database Browser");
    ASSERT_EQ(installation_.Result, TAddonsInstallation::Outcome::Done) << formkit::narrow(installation_.FailureReason);
    EXPECT_EQ(testsupport::read_file(bench_.path("addons\\DatabaseBrowser\\DataBaseBrowser.exe")), "MZ browser");
    EXPECT_TRUE(bench_.main().find_menu_item(L"SQLiteDatabaseBrowser1")->visible());
    // A plain program leaves the web server's options and those of the hosts as SetUp() wrote
    // them.
    EXPECT_EQ(setting(L"apache_settings", L"options"), L"-Indexes");
    EXPECT_EQ(setting(L"apache_settings", L"cgi_need"), L"0");
    EXPECT_EQ(vhost_options()[0], L"-Indexes");

    install(L"Perl");
    EXPECT_EQ(installation_.Result, TAddonsInstallation::Outcome::Failed);
    // The refused path is named in the reason, which shows that the archive failed for this entry
    // and not for something else.
    EXPECT_NE(formkit::narrow(installation_.FailureReason).find("..\\..\\evil.txt"), std::string::npos)
        << formkit::narrow(installation_.FailureReason);
    // One bad entry refuses the archive as a whole: the harmless perl.exe next to it is not left
    // behind either.
    EXPECT_FALSE(testsupport::file_exists(bench_.path("Perl")));
    EXPECT_FALSE(testsupport::file_exists(bench_.path("..\\evil.txt")));
    EXPECT_EQ(setting(L"addons", L"perl_install"), L"0");
    EXPECT_EQ(setting(L"apache_settings", L"cgi_need"), L"0");

    // A download that fails is reported, and nothing is recorded.
    install(L"MySQL Workbench");
    // No Workbench archive was put on the site, so the server answers 404, and that number has to
    // reach the reason.
    EXPECT_EQ(installation_.Result, TAddonsInstallation::Outcome::Failed);
    EXPECT_NE(formkit::narrow(installation_.FailureReason).find("404"), std::string::npos);
    EXPECT_EQ(setting(L"addons", L"workbench_install"), L"0");
}

// Over plain http nothing vouches for an add-on archive: it is fetched only
// when the administrator agrees; over https the transport does.
TEST_F(Addons, UnauthenticatedArchiveWaitsForTheAdministrator) {
    site_.add_file("DatabaseBrowser", "DataBaseBrowser.exe", "MZ browser");
    serve();
    bench_.Show(config_);
    // Set before the click, which raises the question about the unsecured connection.
    bench_.AnswerBoxes({IDCANCEL});
    ASSERT_TRUE(bench_.ChooseRow(config_.ListView1, L"SQLite Database Browser"));
    bool started = false;  // a progress dialog opened anyway is closed, not waited for
    // No progress dialog is expected, so WhileModal() does not fit. The queued call runs in
    // whichever message loop comes first: in that of a dialog opened by mistake, which it closes,
    // or in the one started after the click.
    app().queue_call([&] {
        if (!installation_.is_modal()) return;
        started = true;
        installation_.close();
    });
    bench_.Click(config_.Button1);
    // Lets the queued call run while the local variable it refers to still exists; without this,
    // "started" would be false without having been checked.
    app().process_messages();
    EXPECT_NE(bench_.BoxTexts().find("ungesicherte Verbindung"), std::string::npos) << bench_.BoxTexts();
    EXPECT_FALSE(started);
    // Still Pending: the progress dialog never began, and the server's log has no request for the
    // archive.
    EXPECT_EQ(installation_.Result, TAddonsInstallation::Outcome::Pending);
    EXPECT_EQ(site_.log().find("DatabaseBrowser"), std::string::npos) << site_.log();
    // Compared with "1" rather than "0", so a key that was never written passes as well.
    EXPECT_NE(setting(L"addons", L"sqlitebrowser_install"), L"1");

    // The scheme counts in capitals too, and the closing slash is optional; "https:" without an
    // address and an empty text do not count as secured.
    for (const auto& [address, authenticated] : std::vector<std::pair<std::wstring, bool>>{
             {L"https://download.example/", true}, {L"HTTPS://download.example", true},
             {L"http://download.example/", false}, {L"https:", false}, {L"", false}})
        EXPECT_EQ(panel::IsHttpsAddress(address), authenticated) << formkit::narrow(address);
}

}  // namespace
