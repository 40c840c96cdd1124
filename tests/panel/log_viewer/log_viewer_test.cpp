/*
 * Runs the Apache log viewer dialog against real log files and vhost rows in a test bench, then
 * checks its host list, its two memo pages and the commands it starts. The fixture writes the main
 * server's settings and logs, and a test adds hosts before it shows the dialog. Choosing a row
 * loads that host's access log into Memo1 and its error log into Memo2. Failures arrive as message
 * boxes and Notepad starts as command lines, both recorded by the bench. The last test opens the
 * registered dialog through the main window's menu instead.
 */
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/log_viewer/apache_logfiles.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;

namespace {

// bench_ is declared before viewer_ because viewer_ is built from bench_.main() and must be
// destroyed first.
class LogViewer : public ::testing::Test {
protected:
    void SetUp() override {
        // CreateDirectoryA makes one level per call, so logs has to exist before logs\shop.
        CreateDirectoryA(bench_.path("Apache2\\logs").c_str(), nullptr);
        CreateDirectoryA(bench_.path("Apache2\\logs\\shop").c_str(), nullptr);
        bench_.main().UpdateSetting(L"apache_settings", L"accesslog", L"logs/access.log");
        bench_.main().UpdateSetting(L"apache_settings", L"errorlog", L"logs/error.log");
        // One log ends its lines with LF and the other with CRLF. Both must show as CRLF, so
        // converting the first must not double the CR of the second.
        testsupport::write_file(bench_.path("Apache2\\logs\\access.log"), "GET / 200\nGET /a 404\n");
        testsupport::write_file(bench_.path("Apache2\\logs\\error.log"), "[error] one\r\n");
    }
    // Stores the paths exactly as given, so a test can mix slashes and backslashes.
    void add_host(const std::wstring& name, const std::wstring& access, const std::wstring& error) {
        auto& q = bench_.main().ZQuery1;
        q.set_sql(L"INSERT INTO vhost (servername, accesslog, errorlog) VALUES (:n, :a, :e)");
        q.bind("n", name);
        q.bind("a", access);
        q.bind("e", error);
        q.exec_sql();
    }
    std::vector<std::wstring> hosts() {
        std::vector<std::wstring> out;
        for (int row = 0; row < viewer_.ListView1.row_count(); ++row) out.push_back(viewer_.ListView1.cell(row, 0));
        return out;
    }

    bench::DialogBench bench_;
    TApacheLogfiles viewer_{app(), bench_.main()};
};

TEST_F(LogViewer, ListsTheMainServerAndEachHostOnce) {
    bench_.Show(viewer_);
    EXPECT_EQ(hosts(), std::vector<std::wstring>{L"Default"});
    bench_.Hide(viewer_);
    add_host(L"shop.test", L"logs/shop/access.log", L"logs\\shop\\error.log");
    bench_.Show(viewer_);
    // Showing again without hiding must rebuild the list; appending would give Default and
    // shop.test twice.
    bench_.Show(viewer_);
    EXPECT_EQ(hosts(), (std::vector<std::wstring>{L"Default", L"shop.test"}));
    EXPECT_EQ(viewer_.caption(), L"Apache-Logdateien");
    bench_.Hide(viewer_);
}

TEST_F(LogViewer, ChoosingAHostShowsItsLogsAndNotepadOpensThem) {
    add_host(L"shop.test", L"logs/shop/access.log", L"logs\\shop\\error.log");
    testsupport::write_file(bench_.path("Apache2\\logs\\shop\\access.log"), "");
    testsupport::write_file(bench_.path("Apache2\\logs\\shop\\error.log"), "shop error\n");
    bench_.Show(viewer_);
    ASSERT_TRUE(bench_.ChooseRow(viewer_.ListView1, L"Default"));
    EXPECT_EQ(viewer_.Memo1.text(), L"GET / 200\r\nGET /a 404\r\n");
    EXPECT_EQ(viewer_.Memo2.text(), L"[error] one\r\n");
    bench_.Screenshot(viewer_, "apache_logfiles");

    // Slashes and backslashes in the stored paths alike; an empty log is an
    // empty page with a valid path.
    ASSERT_TRUE(bench_.ChooseRow(viewer_.ListView1, L"shop.test"));
    EXPECT_EQ(viewer_.Memo1.text(), L"");
    EXPECT_EQ(viewer_.Memo2.text(), L"shop error\r\n");
    bench_.Click(viewer_.Button2);
    ASSERT_EQ(bench_.started.size(), 1u);
    EXPECT_EQ(bench_.started[0], L"notepad.exe \"" + bench_.wfolder() + L"Apache2\\logs\\shop\\access.log\"");
    // The error page's button acts only while its page is chosen.
    bench_.Click(viewer_.Button1);
    EXPECT_EQ(bench_.started.size(), 1u);
    viewer_.show_tab_sheet(viewer_.TabSheet2);
    // TCM_SETCURSEL moves the tab control's own selection (index 1 is the second tab) but sends no
    // change notification, so the page itself is switched by the call before it.
    SendMessageW(viewer_.PageControl1.handle(), TCM_SETCURSEL, 1, 0);
    bench_.Click(viewer_.Button1);
    ASSERT_EQ(bench_.started.size(), 2u);
    EXPECT_EQ(bench_.started[1], L"notepad.exe \"" + bench_.wfolder() + L"Apache2\\logs\\shop\\error.log\"");
    bench_.Hide(viewer_);
}

// A missing log is reported; its page keeps what it showed, the other
// log still shows.
TEST_F(LogViewer, AMissingLogKeepsItsPageAndIsReported) {
    add_host(L"broken.test", L"logs/access.log", L"logs/missing.log");
    bench_.Show(viewer_);
    ASSERT_TRUE(bench_.ChooseRow(viewer_.ListView1, L"Default"));
    // Both hosts share this access log. Rewriting it after Default was shown proves that choosing
    // broken.test reads the file again.
    testsupport::write_file(bench_.path("Apache2\\logs\\access.log"), "newer line\n");
    const std::size_t shown = bench_.boxes().size();
    ASSERT_TRUE(bench_.ChooseRow(viewer_.ListView1, L"broken.test"));
    EXPECT_EQ(viewer_.Memo1.text(), L"newer line\r\n");
    EXPECT_EQ(viewer_.Memo2.text(), L"[error] one\r\n");
    ASSERT_EQ(bench_.boxes().size(), shown + 1);
    EXPECT_NE(bench_.boxes().back().text.find(L"missing.log"), std::wstring::npos);
    // The path stays with the text still on the page, so both belong to Default's error log.
    EXPECT_EQ(viewer_.ErrorLogPath, bench_.wfolder() + L"Apache2\\logs\\error.log");
    bench_.Hide(viewer_);
}

// The log is read while the server holds it open for writing, and a long
// one shows its end.
TEST_F(LogViewer, ReadsALogTheServerIsWritingAndShowsTheEndOfALongOne) {
    const std::string path = bench_.path("Apache2\\logs\\access.log");
    // The handle stays open across the row choice. Its share mode admits a reader, but that reader
    // must in turn share writing, or its open fails.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    std::string lines;
    for (int i = 0; i < 2000; ++i) lines += "line " + std::to_string(i) + "\n";
    DWORD wrote = 0;
    WriteFile(writer, lines.data(), static_cast<DWORD>(lines.size()), &wrote, nullptr);
    viewer_.ShownBytes = 100;
    bench_.Show(viewer_);
    ASSERT_TRUE(bench_.ChooseRow(viewer_.ListView1, L"Default"));
    CloseHandle(writer);
    const std::wstring shown = viewer_.Memo1.text();
    EXPECT_NE(shown.find(L"not shown"), std::wstring::npos);
    EXPECT_NE(shown.find(L"line 1999\r\n"), std::wstring::npos);
    EXPECT_EQ(shown.find(L"line 1000"), std::wstring::npos);
    bench_.Hide(viewer_);
}

TEST(LogViewerEntry, OpensBesideTheMainWindow) {
    bench::DialogBench bench;
    panel::CreateRegisteredDialogs(app(), bench.main());
    formkit::Form* viewer = panel::FindDialog(L"ApacheLogfiles");
    ASSERT_NE(viewer, nullptr);
    // The handler returns at once because the viewer is not modal, so no WhileModal is needed
    // around it.
    bench.main().ApacheConfigPopup.item(L"Logfiles1").OnClick();
    EXPECT_TRUE(viewer->visible());
    EXPECT_FALSE(viewer->is_modal());
    viewer->hide();
    panel::FreeRegisteredDialogs();
}

}  // namespace
