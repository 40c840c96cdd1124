// The worker threads of the poll and their count.
#pragma once

#include "mailcore/engine/queue/job_record.h"

// Waits until fewer than MAX_JOB_WORKERS run, counts one more and starts a
// worker for the job. A worker that cannot start gives the count back and
// leaves the job for the next poll. 1 when started. The wait ends the moment
// a worker ends (a fixed sleep between tests would cap the delivery rate).
int start_job_worker(job_record* job);
// Waits until no worker runs.
void wait_for_job_workers();
// Takes one submission file on a worker (counted like the others) and,
// when `route` is set, routes the job made of it at once on that worker, so
// that taking files and routing their jobs overlap. Without a thread to
// spare the file is taken on the caller's thread. 1 when started or taken.
// The caller holds the job records (hold_job_records) until the workers end.
int start_submission_worker(const char* directory, const char* name, bool route);
