// The two database connections a job works with, kept open between jobs.
// Opening both files, setting their pragmas and warming SQLite's page cache
// again for every job cost more than judging the message. The core runs
// jobs on several worker threads at once and a connection serves one of
// them at a time, so each job borrows a pair of its own from a pool and
// gives it back when it ends; a pair is made when none is free.
//
// A pair is never reused for other settings: it is dropped when the
// settings were read again since it was made (a changed settings file, as
// the job saw it), when it was opened for other files or another sync mode,
// when its job ended by a failure (its connection may be mid-transaction),
// or when the daemon is closed down.
//
// While training batches are on (see training_batch.h) the token database
// is not the pair's: every job takes its turn on the one shared connection
// instead.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "antispam/daemon/training_batch.h"
#include "antispam/database/sqlite_wrapper.h"
#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

struct TConnectionPair;

// One job's loan of a pair; the connections open at their first use.
class TConnectionLease {
public:
    TConnectionLease(const TSkorvelSettings& settings, long settingsGeneration);
    ~TConnectionLease();
    TConnectionLease(const TConnectionLease&) = delete;
    TConnectionLease& operator=(const TConnectionLease&) = delete;

    TSQLiteDatabase& Words();
    TSQLiteDatabase& White();
    // The job is done with the token database: with batches on, its turn
    // ends here (and the batch may be committed, which may raise).
    void FinishWords();

private:
    const TSkorvelSettings& settings_;
    long generation_;
    std::optional<TBatchTurn> turn_;
    std::unique_ptr<TConnectionPair> pair_;
    int exceptionsAtStart_;
};

// Closes every idle pair; pairs on loan are closed when they come back.
void CloseIdleConnections();
// How many connections were opened (for the tests of the pool).
long ConnectionsOpened();

}  // namespace skorvel
