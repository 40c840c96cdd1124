// The update window and installer in-process, against a download server of
// the test's own (update_site.py) and the stand-in servers: the list, the
// start-up check, the proxy, and installs that work or are refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "panel/core/download/http_download.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/process/process_search.h"
#include "panel/core/servers/server_table.h"
#include "panel/core/translation/translate_form.h"
#include "panel/core/updates/staged_install.h"
#include "panel/core/updates/updates_config.h"
#include "panel/core/updates/updates_install.h"
#include "tests/panel/panel_test_support.h"
#include "tests/panel/support/standin_tree.h"
#include "tests/panel/updates/update_site.h"
#include "tests/support/test_support.h"

using paneltest::app;
using paneltest::ListedUpdate;
using paneltest::wide;
using panel::ServerId;

namespace {

const char kConfLine[] = "# written by the update\r\n";

// Every file below folder with its bytes, by path relative to it.
void snapshot(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& out) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[prefix + name + "\\"] = "";
            snapshot(folder + "\\" + name, prefix + name + "\\", out);
        } else {
            out[prefix + name] = testsupport::read_file(folder + "\\" + name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    snapshot(folder, "", out);
    return out;
}

// Bytes that do not compress, so a cut archive loses data, not just padding.
std::string noise(size_t size) {
    std::string bytes(size, '\0');
    unsigned state = 43;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 23);
    }
    return bytes;
}

void CALLBACK end_stuck_installer(HWND, UINT, UINT_PTR, DWORD) {
    if (UpdatesInstall) UpdatesInstall->close();
}

class Updates : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
        ASSERT_TRUE(paneltest::copy_language_files(dir_.path()));
        tree_ = std::make_unique<paneltest::StandinTree>(dir_.path());
        folder_ = tree_->root;
        LangCode = L"de";
        main_ = std::make_unique<TForm1>(app(), wide(folder_));
        main_->UpdateTimer.set_enabled(false);
        config_ = std::make_unique<TUpdatesConfig>(app(), *main_);
        install_ = std::make_unique<TUpdatesInstall>(app(), *main_);
        UpdatesConfig = config_.get();
        UpdatesInstall = install_.get();
        set(L"apache_install", L"1");
        set(L"apache_service", L"0");
        version(L"Apache", L"2.2.1");
        version(L"PHP", L"5.2");
        version(L"MySQL", L"5.1");
        previous_handler_ = app().set_message_box_handler(
            [this](HWND, const std::wstring& text, const std::wstring& caption, UINT) { return answer(text, caption); });
        // A stuck installer ends the modal loop rather than the test run.
        watchdog_ = SetTimer(nullptr, 0, 180000, end_stuck_installer);
    }
    void TearDown() override {
        KillTimer(nullptr, watchdog_);
        app().set_message_box_handler(std::move(previous_handler_));
        panel::KillTask(wide(tree_->httpd()));
        UpdatesConfig = nullptr;
        UpdatesInstall = nullptr;
        install_.reset();
        config_.reset();
        main_.reset();
    }

    int answer(const std::wstring& text, const std::wstring& caption) {
        shown_.push_back(text);
        // The installer's last word: press its OK as the administrator would.
        if (text.starts_with(L"Das Update wurde")) app().queue_call([] { UpdatesInstall->Button1.click(); });
        if (answers_.empty()) return IDOK;
        int a = answers_.front();
        answers_.pop_front();
        return a;
    }
    bool was_shown(const std::wstring& start) const {
        for (const std::wstring& text : shown_)
            if (text.starts_with(start)) return true;
        return false;
    }

    void set(const std::wstring& key, const std::wstring& value) { main_->UpdateSetting(L"general", key, value); }
    void version(const std::wstring& program, const std::wstring& value) {
        main_->ZQuery1.set_sql(L"INSERT INTO versions (program, version) VALUES (:p, :v)");
        main_->ZQuery1.bind("p", program);
        main_->ZQuery1.bind("v", value);
        main_->ZQuery1.exec_sql();
    }
    void serve_from(const paneltest::UpdateSite& site) { set(L"download_server", wide(site.base_url())); }

    // Shows the list as the administrator opens it, and waits for it.
    void open_list() {
        bool ready = false;
        config_->OnListReady = [&ready] { ready = true; };
        config_->hide();  // every showing fetches the list anew
        config_->show();
        ASSERT_TRUE(paneltest::WaitFor(
            [&] {
                app().process_messages();
                return ready;
            },
            60000));
    }
    int row_of(const std::wstring& program) {
        for (int row = 0; row < config_->ListView1.row_count(); ++row)
            if (config_->ListView1.cell(row, 0) == program) return row;
        return -1;
    }
    void install(const std::wstring& program) {
        config_->ListView1.select_row(row_of(program));
        config_->Button1.click();
    }
    void start_web_server() {
        main_->DoApacheStart();
        ASSERT_TRUE(main_->ServerRuns(ServerId::Web));
    }

    testsupport::ScratchDir dir_{"upd"};
    std::unique_ptr<paneltest::StandinTree> tree_;
    std::string folder_;
    std::unique_ptr<TForm1> main_;
    std::unique_ptr<TUpdatesConfig> config_;
    std::unique_ptr<TUpdatesInstall> install_;
    std::deque<int> answers_;
    std::vector<std::wstring> shown_;
    formkit::MessageBoxHandler previous_handler_;
    UINT_PTR watchdog_ = 0;
};

TEST_F(Updates, ListShowsInstalledAndNewestVersionsAndMarksEveryDifference) {
    paneltest::UpdateSite site;
    ASSERT_TRUE(site.start());
    site.write_list({{"Vantora", "0.90", "", "", ""},
                     {"Apache", "2.2.1", "", "", ""},
                     {"PHP", "5.1", "", "", ""},  // lower than installed: outdated all the same
                     {"MySQL", "5.5", "", "", ""},
                     {"phpMyAdmin", "3.0", "", "", ""},  // no row in versions
                     {"Curl", "7.0", "", "", ""}});
    serve_from(site);
    open_list();

    struct Row {
        const wchar_t* program;
        const wchar_t* installed;
        const wchar_t* newest;
        bool outdated;
    };
    const Row rows[] = {{L"Vantora", L"0.90", L"0.90", false}, {L"Apache", L"2.2.1", L"2.2.1", false},
                        {L"PHP", L"5.2", L"5.1", true},         {L"MySQL", L"5.1", L"5.5", true},
                        // Never set up: no update is due.
                        {L"phpMyAdmin", L"", L"3.0", false},    {L"Curl", L"", L"7.0", false}};
    ASSERT_EQ(config_->ListView1.row_count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(formkit::narrow(rows[i].program));
        EXPECT_EQ(config_->ListView1.cell(i, 0), rows[i].program);
        EXPECT_EQ(config_->ListView1.cell(i, 1), rows[i].installed);
        EXPECT_EQ(config_->ListView1.cell(i, 2), rows[i].newest);
        COLORREF color = RGB(1, 2, 3);
        bool bold = false;
        config_->ListView1CustomDrawItem(i, color, bold);
        EXPECT_EQ(color == RGB(255, 0, 0) && bold, rows[i].outdated);
    }
    EXPECT_EQ(config_->FirstOutdated(), 2);
    EXPECT_NE(site.log().find("/updates.xml direct JEDI-VCL"), std::string::npos) << site.log();

    // A program name is a bound value, never query text.
    EXPECT_EQ(config_->GetVersion(L"x' OR '1'='1"), L"");

    // A list that is not well-formed empties the list.
    testsupport::write_file(site.file("updates.xml"), "<updates><software>");
    open_list();
    EXPECT_EQ(config_->ListView1.row_count(), 0);
}

TEST_F(Updates, TheManualProxyCarriesEveryDownload) {
    paneltest::UpdateSite site;
    ASSERT_TRUE(site.start());
    site.write_list({{"Apache", "2.4", "", "", ""}});
    // A host that resolves nowhere: only the proxy can answer.
    set(L"download_server", L"http://updates.invalid/");
    set(L"proxy", L"1");
    set(L"proxyhost", L"127.0.0.1");
    set(L"proxyport", wide(site.port()));
    main_->SetProxy();
    open_list();
    EXPECT_EQ(config_->ListView1.row_count(), 1);
    EXPECT_NE(site.log().find("/updates.xml proxy JEDI-VCL"), std::string::npos) << site.log();
}

TEST_F(Updates, StartUpCheckPromptsOnceWhenTheListArrives) {
    paneltest::UpdateSite site;
    ASSERT_TRUE(site.start());
    site.write_list({{"Vantora", "0.90", "", "", ""}, {"PHP", "5.3", "", "", ""}, {"MySQL", "5.5", "", "", ""}});
    serve_from(site);

    // Switched off: nothing is fetched, nothing asked.
    set(L"check_updates", L"0");
    main_->UpdateTimer.set_enabled(true);
    main_->UpdateTimer.fire();
    EXPECT_FALSE(main_->UpdateTimer.enabled());
    main_->Delay(500);
    EXPECT_EQ(site.log(), "");
    EXPECT_TRUE(shown_.empty());

    // On: the prompt waits for the list, however long it takes, and comes once.
    set(L"check_updates", L"1");
    answers_ = {IDCANCEL};
    main_->UpdateTimer.fire();
    ASSERT_TRUE(paneltest::WaitFor(
        [&] {
            app().process_messages();
            return !shown_.empty();
        },
        60000));
    main_->Delay(300);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], L"Es ist ein Update verf\u00fcgbar! Anzeigen?");
    EXPECT_FALSE(config_->visible());
    EXPECT_EQ(config_->ListView1.row_count(), 3);
}

TEST_F(Updates, TheInstallButtonChecksTheChoiceFirst) {
    paneltest::UpdateSite site;
    ASSERT_TRUE(site.start());
    site.write_list({{"Vantora", "0.91", "", "", ""}, {"Apache", "2.4", "", "", ""}, {"MySQL", "5.1", "", "", ""}});
    serve_from(site);
    open_list();
    auto press = [&](int row) {
        shown_.clear();
        config_->ListView1.select_row(row);
        config_->Button1.click();
        return shown_.empty() ? std::wstring() : shown_[0];
    };
    EXPECT_EQ(press(-1), main_->GetTranslatedString(L"liste_mark"));
    EXPECT_EQ(press(1), main_->GetTranslatedString(L"sec_akt_zuerst"));
    site.write_list({{"Vantora", "0.90", "", "", ""}, {"Apache", "2.4", "", "", ""}, {"MySQL", "5.1", "", "", ""}});
    open_list();
    EXPECT_EQ(press(2), main_->GetTranslatedString(L"bereits_aktuell"));
    // Without a digest in the list the administrator is asked; Cancel stops
    // before any server is touched.
    start_web_server();
    answers_ = {IDCANCEL};
    EXPECT_NE(press(1).find(L"SHA-256"), std::wstring::npos);
    EXPECT_TRUE(main_->ServerRuns(ServerId::Web));
    EXPECT_EQ(site.log().find(".7z"), std::string::npos);
}

TEST_F(Updates, AServerUpdateStopsTheServerUnpacksAndStartsItAgain) {
    paneltest::UpdateSite site;
    site.add_file("apache", "conf\\extra\\update.conf", kConfLine);
    site.add_file("apache", "bin\\httpd.exe", testsupport::read_file(tree_->httpd()));
    site.add_file("php", "php5ts.dll", "new php");
    // Empty folders are part of an update too.
    ASSERT_TRUE(CreateDirectoryA((site.archive_folder("apache") + "\\cache").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((site.archive_folder("apache") + "\\cache\\disk").c_str(), nullptr));
    ASSERT_TRUE(site.start());
    CreateDirectoryA((folder_ + "php").c_str(), nullptr);
    const std::string ini = "[PHP]\r\nzend_extension_ts=\"eAccelerator_ts.dll\" ; cache\r\nengine=On\r\n";
    testsupport::write_file(folder_ + "php\\php.ini", ini);
    site.write_list({{"Vantora", "0.90", "", "", ""},
                     {"Apache", "2.4", site.url("apache.7z"), "", site.sha256("apache")},
                     {"PHP", "5.3", site.url("php.7z"), "eacc_on", site.sha256("php")}});
    serve_from(site);
    start_web_server();
    open_list();

    install(L"Apache");
    EXPECT_EQ(install_->Result, TUpdatesInstall::Outcome::Done) << formkit::narrow(install_->FailureReason);
    EXPECT_TRUE(was_shown(L"F\u00fcr ein Update muss der Apache-Prozess gestoppt werden."));
    EXPECT_TRUE(was_shown(L"Das Update wurde durchgef\u00fchrt."));
    EXPECT_EQ(testsupport::read_file(folder_ + "Apache2\\conf\\extra\\update.conf"), kConfLine);
    EXPECT_TRUE(testsupport::file_exists(folder_ + "Apache2\\cache\\disk"));
    EXPECT_TRUE(install_->WasRunning);
    EXPECT_TRUE(main_->ServerRuns(ServerId::Web));
    EXPECT_NE(site.log().find("/apache.7z direct JEDI-VCL"), std::string::npos);
    // The installed version is recorded: the list shows it current.
    EXPECT_EQ(config_->GetVersion(L"Apache"), L"2.4");
    open_list();
    EXPECT_FALSE(config_->Outdated(row_of(L"Apache")));
    EXPECT_TRUE(config_->Outdated(row_of(L"PHP")));
    EXPECT_FALSE(testsupport::file_exists(folder_ + "~update-staging"));
    EXPECT_FALSE(testsupport::file_exists(folder_ + "~update-backup"));

    // A server that was stopped stays stopped; the PHP instruction comments
    // the eAccelerator line out.
    panel::KillTask(wide(tree_->httpd()));
    ASSERT_TRUE(paneltest::WaitFor([&] { return !main_->ServerRuns(ServerId::Web); }, 15000));
    shown_.clear();
    install(L"PHP");
    EXPECT_EQ(install_->Result, TUpdatesInstall::Outcome::Done) << formkit::narrow(install_->FailureReason);
    EXPECT_FALSE(was_shown(L"F\u00fcr ein Update"));
    EXPECT_FALSE(install_->WasRunning);
    EXPECT_FALSE(main_->ServerRuns(ServerId::Web));
    EXPECT_EQ(testsupport::read_file(folder_ + "php\\php5ts.dll"), "new php");
    EXPECT_EQ(testsupport::read_file(folder_ + "php\\php.ini"),
              "[PHP]\r\n;zend_extension_ts=\"eAccelerator_ts.dll\" ; cache\r\nengine=On\r\n");
    EXPECT_TRUE(testsupport::file_exists(folder_ + "addons"));
}

TEST_F(Updates, ARefusedArchiveChangesNothingAndSaysWhy) {
    paneltest::UpdateSite site;
    site.add_file("good", "conf\\extra\\update.conf", kConfLine);
    site.add_file("good", "modules\\mod_new.so", noise(300000));
    site.add_file("evil", "conf\\extra\\update.conf", kConfLine);
    site.add_file("evil", "x.dll", "evil");
    site.add_file("evil", ".rename", "x.dll\t..\\..\\x.dll\n");
    // Names Windows opens as devices, or changes, in any folder: refused
    // before any byte is written (one of COM1's would reach the port). The
    // archives' own folders must not bear such a name ("nul.7z.d" is the
    // null device too), or the test could not make them.
    const struct {
        const char* archive;
        const char* name;
    } odd_names[] = {{"com", "COM1"}, {"null-device", "conf\\NUL.txt"}, {"console", "con"},
                     {"dot", "conf\\update.conf."}, {"blank", "bin\\x.dll "}};
    for (const auto& odd : odd_names) {
        site.add_file(odd.archive, "conf\\extra\\update.conf", kConfLine);
        site.add_file(odd.archive, "x.bin", noise(100));
        site.add_file(odd.archive, ".rename", std::string("x.bin\t") + odd.name + "\n");
    }
    ASSERT_TRUE(site.start());
    // The good archive cut short, as an interrupted copy leaves it.
    const std::string good = testsupport::read_file(site.file("good.7z"));
    ASSERT_GT(good.size(), 1000u);
    testsupport::write_file(site.file("cut.7z"), good.substr(0, good.size() / 2));

    struct Case {
        const char* name;
        std::string url, sha256;
        const wchar_t* why;
        const wchar_t* or_why = nullptr;  // a second reason that also holds
    };
    const Case cases[] = {
        {"wrong digest", site.url("good.7z"), std::string(64, 'a'), L"SHA-256"},
        // A chunked body cut before its last chunk: the transport may end it
        // as though whole (then the digest refuses it) or report the break.
        {"cut in chunks", site.url("chunked-cut/good.7z"), site.sha256("good"), L"SHA-256", L"Die \u00dcbertragung brach ab"},
        {"climbing name", site.url("evil.7z"), site.sha256("evil"), L"..\\..\\x.dll"},
        {"cut short", site.url("cut.7z"), "", L"cut short"},
        {"missing", site.url("missing.7z"), "", L"404"},
        {"serial port", site.url("com.7z"), site.sha256("com"), L"device name"},
        {"null device", site.url("null-device.7z"), site.sha256("null-device"), L"device name"},
        {"console", site.url("console.7z"), site.sha256("console"), L"device name"},
        {"trailing dot", site.url("dot.7z"), site.sha256("dot"), L"ends in a dot"},
        {"trailing blank", site.url("blank.7z"), site.sha256("blank"), L"ends in a dot or a blank"},
    };
    const auto before = snapshot(folder_ + "Apache2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.write_list({{"Vantora", "0.90", "", "", ""}, {"Apache", "2.4", c.url, "", c.sha256}});
        serve_from(site);
        if (!main_->ServerRuns(ServerId::Web)) start_web_server();
        open_list();
        shown_.clear();
        install(L"Apache");
        EXPECT_EQ(install_->Result, TUpdatesInstall::Outcome::Failed);
        EXPECT_TRUE(install_->FailureReason.find(c.why) != std::wstring::npos ||
                    (c.or_why && install_->FailureReason.find(c.or_why) != std::wstring::npos))
            << formkit::narrow(install_->FailureReason);
        EXPECT_TRUE(was_shown(L"Das Update wurde nicht durchgef\u00fchrt"));
        EXPECT_FALSE(was_shown(L"Das Update wurde durchgef\u00fchrt."));
        EXPECT_EQ(snapshot(folder_ + "Apache2"), before);
        EXPECT_FALSE(testsupport::file_exists(folder_ + "x.dll"));
        EXPECT_FALSE(testsupport::file_exists(folder_ + "..\\x.dll"));
        EXPECT_FALSE(testsupport::file_exists(folder_ + "~update-staging"));
        // The server the update stopped runs again.
        EXPECT_TRUE(main_->ServerRuns(ServerId::Web));
    }
}

}  // namespace

namespace {

// Runs one download to its end through the message loop.
struct DownloadEnd {
    bool done = false;
    std::wstring error;
    std::uint64_t last_received = 0, last_total = 0;
};

DownloadEnd download(const std::string& url, const std::string& file, bool vouched = false) {
    DownloadEnd end;
    bool over = false;
    panel::HttpDownload d;
    d.Url = wide(url);
    d.FileName = wide(file);
    d.Vouched = vouched;
    d.OnDoneFile = [&] { end.done = over = true; };
    d.OnError = [&](const std::wstring& error) {
        end.error = error;
        over = true;
    };
    d.OnProgress = [&](std::uint64_t received, std::uint64_t total) {
        end.last_received = received;
        end.last_total = total;
    };
    d.Start();
    paneltest::WaitFor(
        [&] {
            app().process_messages();
            return over;
        },
        60000);
    return end;
}

// The shipped language files in a folder of the test's own, in one language.
class Language {
public:
    explicit Language(const wchar_t* code) {
        paneltest::copy_language_files(dir_.path());
        panel::SetLanguageFolder(wide(dir_.path()) + L"\\");
        LangCode = code;
    }

private:
    testsupport::ScratchDir dir_{"lang"};
};

// A download is whole only when its length or the caller's digest proves
// it, and it stays on the server it was sent to unless a digest will judge
// the file; every refusal is said in the panel's language. Failures leave
// the earlier file as it was, with no part file beside it.
TEST(HttpDownload, TheFileAppearsOnlyWholeAndFromTheServerAsked) {
    paneltest::UpdateSite site;
    site.add_file("payload", "data.bin", noise(200000));
    site.serve_https_too();
    ASSERT_TRUE(site.start());
    testsupport::ScratchDir dir("dl");
    const std::string target = dir.file("target.7z");
    const std::string archive = testsupport::read_file(site.file("payload.7z"));
    Language english(L"en");

    struct Good {
        const char* path;
        bool vouched;
    };
    // Without a length only the caller's digest can judge the file, so only
    // a vouched download takes such a body.
    for (const Good& g : {Good{"payload.7z", false}, Good{"chunked/payload.7z", true}, Good{"close/payload.7z", true},
                          Good{"redirect-here/payload.7z", false}, Good{"redirect-away/payload.7z", true}}) {
        SCOPED_TRACE(g.path);
        DeleteFileA(target.c_str());
        DownloadEnd whole = download(site.url(g.path), target, g.vouched);
        EXPECT_TRUE(whole.done) << formkit::narrow(whole.error);
        EXPECT_EQ(testsupport::read_file(target), archive);
        EXPECT_EQ(whole.last_received, archive.size());
    }
    EXPECT_EQ(download(site.url("payload.7z"), target).last_total, archive.size());

    struct Case {
        std::string url;
        const wchar_t* why;
    };
    const Case cases[] = {
        {site.url("short/payload.7z"), L"ended after"},
        {site.url("chunked/payload.7z"), L"did not send the file's length"},
        {site.url("chunked-cut/payload.7z"), L"did not send the file's length"},
        {site.url("close/payload.7z"), L"did not send the file's length"},
        {site.url("redirect-away/payload.7z"), L"redirects to another server (http://localhost:"},
        {site.url("nothing.7z"), L"404"},
        // A server whose certificate nobody vouches for: said as such, not
        // as a bare error number.
        {site.https_url("payload.7z"), L"certificate is not trusted"},
        {"file:///C:/windows/win.ini", L"Not an HTTP address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        DownloadEnd failed = download(c.url, target);
        EXPECT_FALSE(failed.done);
        EXPECT_NE(failed.error.find(c.why), std::wstring::npos) << formkit::narrow(failed.error);
        EXPECT_EQ(testsupport::read_file(target), archive);
        EXPECT_FALSE(testsupport::file_exists(target + ".part"));
    }

    Language german(L"de");
    DownloadEnd refused = download(site.url("redirect-away/payload.7z"), target);
    EXPECT_NE(refused.error.find(L"leitet auf einen anderen Server um"), std::wstring::npos)
        << formkit::narrow(refused.error);
    EXPECT_NE(download(site.url("short/payload.7z"), target).error.find(L"Die \u00dcbertragung endete nach"),
              std::wstring::npos);
    EXPECT_NE(download(site.https_url("payload.7z"), target).error.find(L"Zertifikat"), std::wstring::npos);
}

TEST(StagedInstall, TheRunningProgramMovesAsideOnlyForAnInstallThatCanHappen) {
    paneltest::UpdateSite site;
    site.add_file("self", "vantora.exe", "new program");
    site.add_file("self", "lang\\de.ini", "new texts");
    ASSERT_TRUE(site.start());
    testsupport::ScratchDir dir("self");
    const std::string program = dir.file("vantora.exe");
    const std::string aside = dir.file("vantora_old.exe");
    testsupport::write_file(program, "old program");
    CreateDirectoryA(dir.file("lang").c_str(), nullptr);
    testsupport::write_file(dir.file("lang\\de.ini"), "old texts");

    panel::StagedInstall install;
    install.archive = wide(site.file("self.7z"));
    install.target = wide(dir.path());
    install.work_folder = wide(dir.path());
    install.running_program = wide(program);
    install.program_aside = wide(aside);

    // A digest that differs: the program is never touched.
    install.expected_sha256 = std::wstring(64, L'0');
    EXPECT_THROW(panel::InstallArchive(install), panel::UpdateError);
    EXPECT_EQ(testsupport::read_file(program), "old program");
    EXPECT_FALSE(testsupport::file_exists(aside));

    // A file of the target that cannot be replaced (held open without
    // sharing): the program comes back and every file is as it was.
    install.expected_sha256 = wide(site.sha256("self"));
    HANDLE held = CreateFileA(dir.file("lang\\de.ini").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        panel::InstallArchive(install);
        ADD_FAILURE() << "the install went through a held file";
    } catch (const panel::UpdateError& error) {
        EXPECT_NE(std::string(error.what()).find("de.ini"), std::string::npos) << error.what();
    }
    CloseHandle(held);
    EXPECT_EQ(testsupport::read_file(program), "old program");
    EXPECT_EQ(testsupport::read_file(dir.file("lang\\de.ini")), "old texts");
    EXPECT_FALSE(testsupport::file_exists(aside));
    EXPECT_FALSE(testsupport::file_exists(dir.file("~update-staging")));
    EXPECT_FALSE(testsupport::file_exists(dir.file("~update-backup")));

    // Nothing in the way: the new program in place, the old one aside.
    panel::InstallArchive(install);
    EXPECT_EQ(testsupport::read_file(program), "new program");
    EXPECT_EQ(testsupport::read_file(aside), "old program");
    EXPECT_EQ(testsupport::read_file(dir.file("lang\\de.ini")), "new texts");
}

}  // namespace
