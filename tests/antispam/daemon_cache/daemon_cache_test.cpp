// What the daemon keeps between jobs: database connections lent to one job
// at a time and dropped when the settings change, a job fails or the daemon
// closes down; the plug-in list reloaded only when the folder's listing
// changes; the training of many jobs committed as one batch.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/daemon/connection_pool.h"
#include "antispam/daemon/plugin_cache.h"
#include "antispam/daemon/training_batch.h"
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

// A job's training as the job flow writes it: a savepoint of the batch.
void train(TConnectionLease& lease, const std::string& word) {
    TTrainingWork work(lease.Words());
    lease.Words().AddTextParam(":w", word);
    lease.Words().RunStatement("INSERT INTO words (word, spamcount) VALUES (:w, 1)");
    work.Commit();
}

// What another program sees of the token database: committed rows only.
int64_t committed(const TSkorvelSettings& settings, const std::string& word) {
    auto other = OpenWordsDb(settings);
    other->AddTextParam(":w", word);
    return other->QueryInteger("SELECT count(*) FROM words WHERE word=:w");
}

bool committed_within(const TSkorvelSettings& settings, const std::string& word, DWORD millis) {
    for (DWORD waited = 0; waited < millis; waited += 50) {
        if (committed(settings, word) != 0) return true;
        Sleep(50);
    }
    return committed(settings, word) != 0;
}

struct batch_fixture : pool_fixture {
    batch_fixture() { StartTrainingBatches(); }
    ~batch_fixture() { EndTrainingBatches(); }
};

TEST(TrainingBatch, JobsShareOneTransactionCommittedWhenFullOrNewSettings) {
    batch_fixture f;
    ASSERT_TRUE(TrainingBatchesOn());
    TSQLiteDatabase* shared = nullptr;
    const long commits = BatchesCommitted();
    for (int job = 0; job + 1 < kBatchJobs; ++job) {
        TConnectionLease lease(f.settings, f.gen);
        if (!shared) shared = &lease.Words();
        EXPECT_EQ(&lease.Words(), shared);
        train(lease, "w" + std::to_string(job));
        lease.FinishWords();
    }
    // Unless the machine stalled past the batch's age, nothing is committed.
    if (BatchesCommitted() == commits) {
        EXPECT_EQ(committed(f.settings, "w0"), 0);
    }
    {
        TConnectionLease last(f.settings, f.gen);
        train(last, "full");
        last.FinishWords();
    }
    EXPECT_GT(BatchesCommitted(), commits);
    EXPECT_EQ(committed(f.settings, "w0"), 1);
    EXPECT_EQ(committed(f.settings, "full"), 1);

    // Settings read again: the batch so far is committed before the next job
    // works under the new ones.
    {
        TConnectionLease lease(f.settings, f.gen);
        train(lease, "old settings");
        lease.FinishWords();
    }
    TSkorvelSettings moved = f.settings;
    testsupport::ScratchDir elsewhere;
    moved.bayDataDir = elsewhere.path() + "\\";
    CreateDatabases(moved);
    {
        TConnectionLease lease(moved, f.gen + 1);
        train(lease, "new settings");
        EXPECT_EQ(committed(f.settings, "old settings"), 1);
        lease.FinishWords();
    }
    EndTrainingBatches();
    EXPECT_EQ(committed(moved, "new settings"), 1) << "close-down commits";
    EXPECT_EQ(committed(f.settings, "new settings"), 0);
}

TEST(TrainingBatch, FailedJobTakesBackOnlyItsOwnTrainingAndAnIdleBatchIsCommitted) {
    batch_fixture f;
    {
        TConnectionLease lease(f.settings, f.gen);
        train(lease, "kept");
        lease.FinishWords();
    }
    try {
        TConnectionLease failing(f.settings, f.gen);
        TTrainingWork work(failing.Words());
        failing.Words().RunStatement("INSERT INTO words (word) VALUES ('lost')");
        throw std::runtime_error("job failed");
    } catch (const std::runtime_error&) {
    }
    // No job comes: the batch's own thread commits it once it is old enough.
    EXPECT_TRUE(committed_within(f.settings, "kept", 20 * kBatchMillis));
    EXPECT_EQ(committed(f.settings, "lost"), 0);
    // The turn is free again for the next job.
    TConnectionLease next(f.settings, f.gen);
    train(next, "next");
    next.FinishWords();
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
