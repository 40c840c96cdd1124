/*
 * Checks how programs are found, ended and watched by the path of their file. The fixture runs two
 * httpd.exe processes, one in the panel's tree and one in a foreign folder, and waits until both
 * ports answer, so each of its tests starts with both up. Searching and killing by full path must
 * tell the two apart. The watch test then counts how often ProcessWatch goes through the process
 * list. The path and quoting tests need no process.
 */
#include <gtest/gtest.h>

#include "panel/core/process/image_path.h"
#include "panel/core/process/process_launch.h"
#include "panel/core/process/image_use.h"
#include "panel/core/process/process_search.h"
#include "panel/core/servers/process_watch.h"
#include "tests/panel/panel_test_support.h"
#include "tests/panel/support/standin_tree.h"
#include "tests/support/test_support.h"

namespace {

using paneltest::wide;

TEST(ImagePath, NormalisesSeparatorsAndCase) {
    EXPECT_TRUE(panel::SameImagePath(L"C:\\Panel\\\\Apache2/bin\\httpd.exe", L"c:\\panel\\apache2\\BIN\\HTTPD.EXE"));
    EXPECT_FALSE(panel::SameImagePath(L"C:\\Panel\\Apache2\\bin\\httpd.exe", L"C:\\Other\\Apache2\\bin\\httpd.exe"));
    EXPECT_EQ(panel::ImageFileName(L"C:\\a\\b/httpd.exe"), L"httpd.exe");
}

TEST(ImagePath, QuotesArgumentsForTheRuntime) {
    EXPECT_EQ(panel::QuoteArgument(L"C:\\Program Files\\x"), L"\"C:\\Program Files\\x\"");
    // The backslash before the closing quote is doubled, as the runtime would otherwise read the
    // pair as a literal quote and run on past the argument. Backslashes elsewhere stay single.
    EXPECT_EQ(panel::QuoteArgument(L"C:\\dir\\"), L"\"C:\\dir\\\\\"");
    EXPECT_EQ(panel::QuoteArgument(L"say \"hi\""), L"\"say \\\"hi\\\"\"");
}

// One web server of ours under the panel's folder and a foreign program of
// the same file name elsewhere, both running.
class ProcessSearch : public ::testing::Test {
protected:
    void SetUp() override {
        tree_ = std::make_unique<paneltest::StandinTree>(panel_dir_.path());
        CreateDirectoryA(foreign_dir_.file("bin").c_str(), nullptr);
        CreateDirectoryA(foreign_dir_.file("conf").c_str(), nullptr);
        foreign_ = foreign_dir_.file("bin\\httpd.exe");
        ASSERT_TRUE(paneltest::CopyStandin("httpd.exe", foreign_));
        foreign_port_ = paneltest::FreePort();
        // Has to be written before the start, since the command line names no port and the wait
        // below expects an answer on this one.
        testsupport::write_file(foreign_dir_.file("conf\\httpd.conf"), "Listen " + std::to_string(foreign_port_) + "\n");
        ASSERT_TRUE(panel::StartHiddenProcess(panel::QuoteArgument(wide(tree_->httpd()))));
        ASSERT_TRUE(panel::StartHiddenProcess(panel::QuoteArgument(wide(foreign_))));
        ASSERT_TRUE(paneltest::WaitFor([&] { return paneltest::PortAnswers(tree_->web_port); }, 10000));
        ASSERT_TRUE(paneltest::WaitFor([&] { return paneltest::PortAnswers(foreign_port_); }, 10000));
    }
    // GoogleTest calls this even when an assertion in SetUp failed. Both paths are set before the
    // first of those assertions, so they can be used here in any case.
    void TearDown() override {
        panel::KillTask(wide(foreign_));
        panel::KillTask(wide(tree_->httpd()));
        // A process left over would be counted by the next test's search by name, and Windows does
        // not delete the file of a running program.
        paneltest::WaitFor([&] { return !panel::IsProcessRunning(wide(foreign_), true) &&
                                        !panel::IsProcessRunning(wide(tree_->httpd()), true); }, 5000);
    }

    // Declared before tree_, which is built on this path and is therefore destroyed first.
    testsupport::ScratchDir panel_dir_{"panel"};
    testsupport::ScratchDir foreign_dir_{"foreign"};
    std::unique_ptr<paneltest::StandinTree> tree_;
    std::string foreign_;
    int foreign_port_ = 0;
};

TEST_F(ProcessSearch, FindsByFullPathOrByNameIgnoringCase) {
    std::wstring ours = wide(tree_->httpd());
    EXPECT_TRUE(panel::IsProcessRunning(ours, true));
    EXPECT_EQ(panel::FindProcessesByImage(ours, true).size(), 1u);
    std::wstring upper = ours;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    EXPECT_TRUE(panel::IsProcessRunning(upper, true));
    // By name alone both processes match, so this count needs a machine on which no other
    // httpd.exe is running.
    EXPECT_EQ(panel::FindProcessesByImage(L"HTTPD.EXE", false).size(), 2u);
    // With the whole-path flag a bare file name never matches.
    EXPECT_FALSE(panel::IsProcessRunning(L"httpd.exe", true));
    EXPECT_FALSE(panel::IsProcessRunning(wide(panel_dir_.file("Apache2\\httpd.exe")), true));
}

TEST_F(ProcessSearch, KillTaskEndsOursAndLeavesTheForeignOne) {
    // No process runs from this path, so the result is 0 although two programs of that file name
    // are up.
    EXPECT_EQ(panel::KillTask(wide(panel_dir_.file("nothing\\httpd.exe"))), 0);
    EXPECT_NE(panel::KillTask(wide(tree_->httpd())), 0);
    EXPECT_TRUE(paneltest::WaitFor([&] { return !paneltest::PortAnswers(tree_->web_port); }, 5000));
    EXPECT_FALSE(panel::IsProcessRunning(wide(tree_->httpd()), true));
    EXPECT_TRUE(panel::IsProcessRunning(wide(foreign_), true));
    EXPECT_TRUE(paneltest::PortAnswers(foreign_port_));
}

// The watch lists the processes only when the answer may have changed: a
// process it found is asked through its handle, and an image nobody runs
// is told apart by the file alone.
TEST_F(ProcessSearch, WatchSearchesOnlyWhenTheAnswerMayHaveChanged) {
    const std::wstring ours = wide(tree_->httpd());
    EXPECT_EQ(panel::ProbeImageUse(ours), panel::ImageUse::Busy);
    // A file that does not exist counts as free.
    EXPECT_EQ(panel::ProbeImageUse(wide(panel_dir_.file("nothing\\httpd.exe"))), panel::ImageUse::Free);

    panel::ProcessWatch watch;
    EXPECT_TRUE(watch.Runs(ours));
    EXPECT_EQ(watch.searches(), 1);
    // The process found by the first call is still alive, so five more answers cost no further
    // search.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(watch.Runs(ours));
    EXPECT_EQ(watch.searches(), 1);

    panel::KillTask(ours);
    // The file can stay busy for a moment after the kill, and a busy file would make the watch
    // search and spoil the count below.
    ASSERT_TRUE(paneltest::WaitFor([&] { return panel::ProbeImageUse(ours) == panel::ImageUse::Free; }, 5000));
    EXPECT_FALSE(watch.Runs(ours));
    EXPECT_FALSE(watch.Runs(ours));
    // The ended process and the free file settle both answers, so the count stays at 1.
    EXPECT_EQ(watch.searches(), 1);
    EXPECT_EQ(panel::ProbeImageUse(ours), panel::ImageUse::Free);

    // Started again behind the watch's back: the image is busy, so it looks.
    ASSERT_TRUE(panel::StartHiddenProcess(panel::QuoteArgument(ours)));
    ASSERT_TRUE(paneltest::WaitFor([&] { return paneltest::PortAnswers(tree_->web_port); }, 10000));
    EXPECT_TRUE(watch.Runs(ours));
    EXPECT_EQ(watch.searches(), 2);
    // A program that merely holds the file open (a copy being made) makes
    // the watch look, and the list says no.
    panel::KillTask(ours);
    ASSERT_TRUE(paneltest::WaitFor([&] { return panel::ProbeImageUse(ours) == panel::ImageUse::Free; }, 5000));
    // Shares reading only, so opening the file for writing fails while this handle is open,
    // although no process runs it.
    HANDLE reader = CreateFileW(ours.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(watch.Runs(ours));
    // The third search is the price of the busy file; the answer itself comes from the process
    // list.
    EXPECT_EQ(watch.searches(), 3);
    CloseHandle(reader);
}

}  // namespace
