// The training of many jobs committed as one. A commit of its own for every
// job's training (taking the database's write lock, appending and closing a
// log record, now and then copying the log back into the file) cost more
// than judging the message. While batches are on, from STARTUP to
// CLOSEDOWN, one long-lived connection to the token database serves every
// job in turn and keeps one write transaction open across jobs: each job's
// training is a savepoint inside it, so a job that fails takes back only
// its own part.
//
// The batch is committed when it holds kBatchJobs jobs, at the end of the
// first job that finds it kBatchMillis old, by a thread of its own once it
// waited that long with no job on it, when a job comes with settings read
// again (its connection is then opened anew for them) and at CLOSEDOWN.
// So what a crash of the core can lose is bounded: the training of the
// open batch, at most kBatchJobs jobs judged within the last kBatchMillis
// (plus the time of the job running then). Verdicts, header lines, logs and
// list entries are not part of it. Other programs see the counts as of the
// last commit and wait at most as long for the write lock.
//
// Without STARTUP (a DLL the core loads for one daemon-address call, the
// tests of single units) every job commits its own training as before.
#pragma once

#include <cstdint>
#include <string>

#include "antispam/database/sqlite_wrapper.h"
#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

constexpr int kBatchJobs = 64;
constexpr uint32_t kBatchMillis = 500;

void StartTrainingBatches();
// Commits the open batch, stops the thread and closes the connection.
void EndTrainingBatches();
bool TrainingBatchesOn();

// One job's turn on the shared connection; another job waits for it (up to
// the connection's busy timeout). The batch's write transaction is open
// while the turn lasts.
class TBatchTurn {
public:
    TBatchTurn(const TSkorvelSettings& settings, long settingsGeneration);
    // Without Finish (the job failed) the job counts for nothing; when
    // SQLite itself ended the transaction, the connection is dropped.
    ~TBatchTurn();
    TBatchTurn(const TBatchTurn&) = delete;
    TBatchTurn& operator=(const TBatchTurn&) = delete;

    TSQLiteDatabase& Words();
    // The job's training is done: counts the job into the batch, commits
    // the batch when it is full or old, and ends the turn. A failed commit
    // raises; the batch is then rolled back.
    void Finish();

private:
    bool held_ = true;
};

// The text of a batch the committing thread could not commit (rolled back
// meanwhile), once; empty when there is none. The next job reports it.
std::string TakeBatchFailure();
// Batches committed so far (for the tests).
long BatchesCommitted();

}  // namespace skorvel
