// What the daemon keeps between jobs: database connections lent to one job
// at a time and dropped when the settings change, a job fails or the daemon
// closes down; the plug-in list reloaded only when the folder's listing
// changes.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>

#include "antispam/daemon/connection_pool.h"
#include "antispam/daemon/plugin_cache.h"
#include "antispam/database/spam_databases.h"
#include "tests/support/test_support.h"

namespace {

using namespace skorvel;

struct pool_fixture {
    testsupport::ScratchDir dir;
    TSkorvelSettings settings;
    // Each test's settings are newer than any an earlier test used.
    long gen;
    pool_fixture() {
        static long newest = 0;
        newest += 100;
        gen = newest;
        CloseIdleConnections();
        settings.bayDataDir = dir.path() + "\\";
        CreateDatabases(settings);
    }
    ~pool_fixture() { CloseIdleConnections(); }
};

TEST(ConnectionPool, LentToOneJobAtATimeAndKeptBetweenJobs) {
    pool_fixture f;
    const long before = ConnectionsOpened();
    TSQLiteDatabase* first = nullptr;
    {
        TConnectionLease a(f.settings, f.gen);
        first = &a.Words();
        a.White();
        // A job running at the same time gets connections of its own.
        TConnectionLease b(f.settings, f.gen);
        EXPECT_NE(&b.Words(), first);
    }
    EXPECT_EQ(ConnectionsOpened(), before + 3);
    for (int job = 0; job < 3; ++job) {
        TConnectionLease next(f.settings, f.gen);
        next.Words();
        next.White();
        ListAdd(next.White(), lkWhite, "ann" + std::to_string(job) + "@far.example");
    }
    EXPECT_EQ(ConnectionsOpened(), before + 4) << "later jobs reuse the pairs the first two gave back";
    TConnectionLease check(f.settings, f.gen);
    EXPECT_EQ(ListCount(check.White()), 3);
}

TEST(ConnectionPool, DroppedOnNewSettingsOtherFilesFailureAndCloseDown) {
    pool_fixture f;
    auto opened_by = [&](const TSkorvelSettings& settings, long generation) {
        const long before = ConnectionsOpened();
        TConnectionLease lease(settings, generation);
        lease.Words();
        return ConnectionsOpened() - before;
    };
    EXPECT_EQ(opened_by(f.settings, f.gen + 5), 1);
    EXPECT_EQ(opened_by(f.settings, f.gen + 5), 0);
    EXPECT_EQ(opened_by(f.settings, f.gen + 6), 1) << "settings read again";
    EXPECT_EQ(opened_by(f.settings, f.gen + 5), 1) << "a job with the older settings gets no newer pair";
    TSkorvelSettings forced = f.settings;
    forced.bayForcedWrites = !forced.bayForcedWrites;
    EXPECT_EQ(opened_by(forced, f.gen + 6), 1) << "another sync mode";
    EXPECT_EQ(opened_by(f.settings, f.gen + 6), 0);

    try {
        TConnectionLease failing(f.settings, f.gen + 6);
        failing.Words();
        throw std::runtime_error("job failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(opened_by(f.settings, f.gen + 6), 1) << "a failed job's pair is not lent again";
    {
        TConnectionLease midTransaction(f.settings, f.gen + 6);
        midTransaction.Words().BeginWork();
    }
    EXPECT_EQ(opened_by(f.settings, f.gen + 6), 1) << "a pair left inside a transaction is not lent again";

    CloseIdleConnections();
    EXPECT_EQ(opened_by(f.settings, f.gen + 6), 1) << "close-down closes idle pairs";
    {
        TConnectionLease onLoan(f.settings, f.gen + 6);
        onLoan.Words();
        CloseIdleConnections();
    }
    EXPECT_EQ(opened_by(f.settings, f.gen + 6), 1) << "a pair on loan at close-down is closed when it comes back";
    // Nothing holds the files once the daemon closed down.
    CloseIdleConnections();
    EXPECT_TRUE(DeleteFileA(WordsDbName(f.settings).c_str()));
}

TEST(PluginCache, ReloadedOnlyWhenTheFolderListingChanges) {
    testsupport::ScratchDir dir;
    DropCachedPlugins();
    const std::wstring folder(dir.path().begin(), dir.path().end());
    const long before = PluginLoads();
    auto first = CachedPlugins(folder);
    auto again = CachedPlugins(folder);
    EXPECT_EQ(first, again);
    EXPECT_EQ(PluginLoads(), before + 1);

    // Not a loadable library, but a new name in the listing all the same.
    testsupport::write_file(dir.file("SKV_new.dll"), "not a library");
    auto added = CachedPlugins(folder);
    EXPECT_NE(added, first);
    EXPECT_EQ(PluginLoads(), before + 2);
    EXPECT_TRUE(added->empty());
    EXPECT_EQ(CachedPlugins(folder), added);
    testsupport::write_file(dir.file("other.dll"), "not a plug-in name");
    EXPECT_EQ(CachedPlugins(folder), added);

    testsupport::write_file(dir.file("SKV_new.dll"), "replaced by a longer file");
    EXPECT_NE(CachedPlugins(folder), added);
    EXPECT_TRUE(DeleteFileA(dir.file("SKV_new.dll").c_str()));
    CachedPlugins(folder);
    EXPECT_EQ(PluginLoads(), before + 4);

    DropCachedPlugins();
    CachedPlugins(folder);
    EXPECT_EQ(PluginLoads(), before + 5) << "close-down lets go of the list";
}

// Once the folder's write time is old enough to be trusted, a job looks at
// it and at the listed plug-ins only; a plug-in rewritten in place (which
// leaves the folder's time alone) or a name added is still seen.
TEST(PluginCache, AnUnchangedFolderIsNotReadAgain) {
    testsupport::ScratchDir dir;
    DropCachedPlugins();
    const std::wstring folder(dir.path().begin(), dir.path().end());
    testsupport::write_file(dir.file("SKV_one.dll"), "not a library");
    ASSERT_TRUE(testsupport::set_written_on(dir.file("SKV_one.dll"), 1));
    ASSERT_TRUE(testsupport::set_written_on(dir.path(), 1));
    const long before = PluginLoads();
    auto first = CachedPlugins(folder);
    EXPECT_EQ(CachedPlugins(folder), first);
    EXPECT_EQ(PluginLoads(), before + 1);

    testsupport::write_file(dir.file("SKV_one.dll"), "rewritten in place");
    ASSERT_TRUE(testsupport::set_written_on(dir.path(), 1));
    auto rewritten = CachedPlugins(folder);
    EXPECT_NE(rewritten, first);
    EXPECT_EQ(PluginLoads(), before + 2);

    testsupport::write_file(dir.file("SKV_two.dll"), "not a library");
    ASSERT_TRUE(testsupport::set_written_on(dir.file("SKV_two.dll"), 2));
    ASSERT_TRUE(testsupport::set_written_on(dir.path(), 2));
    EXPECT_NE(CachedPlugins(folder), rewritten) << "a name added, under another folder time";
    EXPECT_EQ(PluginLoads(), before + 3);
    DropCachedPlugins();
}

}  // namespace
