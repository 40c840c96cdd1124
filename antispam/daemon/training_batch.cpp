#include "antispam/daemon/training_batch.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <sqlite3.h>

#include "antispam/database/spam_databases.h"

namespace skorvel {

namespace {

// Everything below is guarded by `lock`, except the connection and its
// transaction, which belong to whoever holds the turn (a job, or the
// committing thread with `turnTaken` set on its behalf).
struct batch_state {
    std::mutex lock;
    std::condition_variable changed;
    bool on = false, stopping = false, turnTaken = false;
    std::thread committer;
    std::unique_ptr<TSQLiteDatabase> words;
    std::string identity;
    long generation = 0;
    bool open = false;  // the batch's transaction
    int jobs = 0;
    uint64_t openedAt = 0;
    long commits = 0;
    std::string failure;
};

// Never destroyed: a process that ends without CLOSEDOWN must not have a
// joinable thread's destructor end it.
batch_state& state = *new batch_state;

constexpr int kBatchCacheKiB = 32 * 1024;

std::string identity_of(const TSkorvelSettings& s) { return WordsDbName(s) + '\n' + (s.bayForcedWrites ? "1" : "0"); }

// With the turn held. Leaves no batch open, whatever happens; a connection
// whose commit failed is dropped.
void commit_batch() {
    bool wasOpen;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        wasOpen = state.open;
        state.open = false;
        state.jobs = 0;
    }
    if (!wasOpen || !state.words) return;
    if (sqlite3_get_autocommit(state.words->Handle())) {
        // SQLite rolled the transaction back itself after a failure.
        state.words.reset();
        throw ESQLiteException("The training of the last jobs was rolled back by the database");
    }
    try {
        state.words->EndWork();
    } catch (...) {
        state.words->CancelWork();
        state.words.reset();
        throw;
    }
    std::lock_guard<std::mutex> hold(state.lock);
    ++state.commits;
}

void give_turn_back() {
    {
        std::lock_guard<std::mutex> hold(state.lock);
        state.turnTaken = false;
    }
    state.changed.notify_all();
}

// Commits a batch that waited kBatchMillis with no job on it.
void committer_loop() {
    std::unique_lock<std::mutex> hold(state.lock);
    while (!state.stopping) {
        if (!state.open || state.turnTaken) {
            state.changed.wait(hold);
            continue;
        }
        const uint64_t due = state.openedAt + kBatchMillis;
        const uint64_t now = GetTickCount64();
        if (now < due) {
            state.changed.wait_for(hold, std::chrono::milliseconds(due - now));
            continue;
        }
        state.turnTaken = true;
        hold.unlock();
        std::string failed;
        try {
            commit_batch();
        } catch (const std::exception& e) {
            failed = e.what();
        }
        hold.lock();
        if (!failed.empty()) state.failure = failed;
        state.turnTaken = false;
        state.changed.notify_all();
    }
}

}  // namespace

void StartTrainingBatches() {
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.on) return;
    state.on = true;
    state.stopping = false;
    state.committer = std::thread(committer_loop);
}

void EndTrainingBatches() {
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (!state.on) return;
        state.stopping = true;
    }
    state.changed.notify_all();
    if (state.committer.joinable()) state.committer.join();
    std::unique_lock<std::mutex> hold(state.lock);
    state.changed.wait(hold, [] { return !state.turnTaken; });
    state.turnTaken = true;
    hold.unlock();
    try {
        commit_batch();
    } catch (...) {
    }
    state.words.reset();
    hold.lock();
    state.on = false;
    state.turnTaken = false;
    state.changed.notify_all();
}

bool TrainingBatchesOn() {
    std::lock_guard<std::mutex> hold(state.lock);
    return state.on;
}

TBatchTurn::TBatchTurn(const TSkorvelSettings& settings, long settingsGeneration) {
    {
        std::unique_lock<std::mutex> hold(state.lock);
        // The same wait a second connection would have had for the lock.
        if (!state.changed.wait_for(hold, std::chrono::milliseconds(10000), [] { return !state.turnTaken; }))
            throw ESQLiteException("The token database is busy with another job");
        state.turnTaken = true;
    }
    try {
        const std::string identity = identity_of(settings);
        if (state.words && (state.identity != identity || state.generation != settingsGeneration)) {
            // Settings read again: what was trained under the old ones is
            // committed there, and the connection opened anew.
            commit_batch();
            state.words.reset();
        }
        if (!state.words) {
            state.words = OpenWordsDb(settings);
            // A batch's changed pages stay in memory until its commit;
            // SQLite's default cache of 2 MB spilled them into the log in
            // the middle of a batch, page by page.
            state.words->RunStatement("PRAGMA cache_size = -" + std::to_string(kBatchCacheKiB));
            state.identity = identity;
            state.generation = settingsGeneration;
        }
        std::lock_guard<std::mutex> hold(state.lock);
        if (!state.open) {
            state.words->BeginWork("", "IMMEDIATE");
            state.open = true;
            state.jobs = 0;
            state.openedAt = GetTickCount64();
        }
    } catch (...) {
        give_turn_back();
        throw;
    }
}

TBatchTurn::~TBatchTurn() {
    if (!held_) return;
    // A failed job's savepoint was taken back; the batch goes on unless
    // SQLite ended the whole transaction.
    if (state.words && sqlite3_get_autocommit(state.words->Handle())) {
        {
            std::lock_guard<std::mutex> hold(state.lock);
            if (state.open) state.failure = "The training of the last jobs was rolled back by the database";
            state.open = false;
            state.jobs = 0;
        }
        state.words.reset();
    }
    give_turn_back();
}

TSQLiteDatabase& TBatchTurn::Words() { return *state.words; }

void TBatchTurn::Finish() {
    if (!held_) return;
    held_ = false;
    bool due;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        ++state.jobs;
        due = state.jobs >= kBatchJobs || GetTickCount64() - state.openedAt >= kBatchMillis;
    }
    try {
        if (due) commit_batch();
    } catch (...) {
        give_turn_back();
        throw;
    }
    give_turn_back();
}

std::string TakeBatchFailure() {
    std::lock_guard<std::mutex> hold(state.lock);
    std::string failure;
    failure.swap(state.failure);
    return failure;
}

long BatchesCommitted() {
    std::lock_guard<std::mutex> hold(state.lock);
    return state.commits;
}

}  // namespace skorvel
