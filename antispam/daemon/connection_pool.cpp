/*
 * Lends connection pairs to jobs. The lease's constructor takes a matching idle pair or makes an
 * empty one, Words and White open a database at the first call, and the destructor either returns
 * the pair or lets it close. pool_lock guards the idle list and the counters; a pair on loan
 * belongs to its lease alone and is used without the lock.
 */
#include "antispam/daemon/connection_pool.h"

#include <exception>
#include <mutex>
#include <vector>

#include <sqlite3.h>

#include "antispam/database/spam_databases.h"

namespace skorvel {

namespace {

// More idle pairs than worker threads are never needed at once.
constexpr std::size_t kMostIdlePairs = 16;

// The line feeds keep the parts apart, so two different sets of file names cannot run together
// into the same text.
std::string identity_of(const TSkorvelSettings& s) {
    return WordsDbName(s) + '\n' + WhiteDbName(s) + '\n' + (s.bayForcedWrites ? "1" : "0");
}

}  // namespace

struct TConnectionPair {
    std::string identity;
    long generation = 0;
    // The close-down count when the pair was made; a different count at its return means a
    // close-down came in between.
    long epoch = 0;
    std::unique_ptr<TSQLiteDatabase> words, white;
};

namespace {

std::mutex pool_lock;
std::vector<std::unique_ptr<TConnectionPair>> idle;
long newest_generation = 0;
long epoch = 0;  // counts close-downs
long opened = 0;

// Takes pool_lock itself, so it must not be called with the lock held.
void count_opened() {
    std::lock_guard<std::mutex> hold(pool_lock);
    ++opened;
}

}  // namespace

// The settings are kept by reference and must outlive the lease.
TConnectionLease::TConnectionLease(const TSkorvelSettings& settings, long settingsGeneration)
    : settings_(settings), generation_(settingsGeneration), exceptionsAtStart_(std::uncaught_exceptions()) {
    const std::string identity = identity_of(settings);
    std::vector<std::unique_ptr<TConnectionPair>> stale;  // closed outside the lock
    {
        std::lock_guard<std::mutex> hold(pool_lock);
        if (settingsGeneration > newest_generation) newest_generation = settingsGeneration;
        for (auto it = idle.begin(); it != idle.end();) {
            // With 7 as the newest generation, an idle pair of 6 is closed. A job still holding
            // generation 6 finds no match, gets a new pair, and that one is dropped at its return.
            if ((*it)->generation < newest_generation) {
                stale.push_back(std::move(*it));
                it = idle.erase(it);
            } else if (!pair_ && (*it)->identity == identity && (*it)->generation == settingsGeneration) {
                pair_ = std::move(*it);
                it = idle.erase(it);
            } else {
                ++it;
            }
        }
        if (!pair_) {
            pair_ = std::make_unique<TConnectionPair>();
            pair_->identity = identity;
            pair_->generation = settingsGeneration;
            pair_->epoch = epoch;
        }
    }
}

TConnectionLease::~TConnectionLease() {
    // A job that failed may have left a statement or transaction open.
    if (std::uncaught_exceptions() > exceptionsAtStart_) return;
    // Autocommit off means a transaction is still open; a database that was never opened is null
    // and skipped.
    for (const auto* db : {pair_->words.get(), pair_->white.get()})
        if (db && !sqlite3_get_autocommit(db->Handle())) return;
    std::lock_guard<std::mutex> hold(pool_lock);
    if (pair_->epoch != epoch || pair_->generation < newest_generation || idle.size() >= kMostIdlePairs) return;
    idle.push_back(std::move(pair_));
}

TSQLiteDatabase& TConnectionLease::Words() {
    // A turn once taken serves the later calls too, until FinishWords ends it.
    if (turn_) return turn_->Words();
    if (TrainingBatchesOn()) {
        turn_.emplace(settings_, generation_);
        return turn_->Words();
    }
    if (!pair_->words) {
        pair_->words = OpenWordsDb(settings_);
        count_opened();
    }
    return *pair_->words;
}

void TConnectionLease::FinishWords() {
    if (!turn_) return;
    // If Finish raises, the turn stays in place and ends with the lease.
    turn_->Finish();
    turn_.reset();
}

TSQLiteDatabase& TConnectionLease::White() {
    if (!pair_->white) {
        pair_->white = OpenWhiteDb(settings_);
        count_opened();
    }
    return *pair_->white;
}

void CloseIdleConnections() {
    // Declared before the lock, so it is destroyed after it: the connections close with the mutex
    // already released.
    std::vector<std::unique_ptr<TConnectionPair>> closing;
    std::lock_guard<std::mutex> hold(pool_lock);
    ++epoch;
    closing.swap(idle);
}

long ConnectionsOpened() {
    std::lock_guard<std::mutex> hold(pool_lock);
    return opened;
}

}  // namespace skorvel
