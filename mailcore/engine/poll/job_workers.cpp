/*
 * Runs jobs and submission files on short-lived threads bounded by one shared count. A starter
 * reserves its place in the count before creating the thread, and the worker gives it back through
 * worker_done, which also signals the event that waiting callers sleep on. Each worker gathers its
 * output in its own block and writes it before it is counted out.
 */
#include "mailcore/engine/poll/job_workers.h"

#include <windows.h>

#include <memory>
#include <new>
#include <string>

#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/routing/route_job.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/submission/submission_files.h"

namespace {

volatile LONG workers = 0;

// Signalled by every worker as it ends; the poll waits on it instead of
// sleeping between tests of the count.
HANDLE worker_ended() {
    // An auto-reset event wakes one waiter, and signals that come close together merge into one.
    // The 50 ms limit on the wait makes up for a missed wake, as callers then test the count
    // again.
    static HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return event;
}

void wait_for_a_worker() {
    if (HANDLE ended = worker_ended()) {
        WaitForSingleObject(ended, 50);
    } else {
        Sleep(50);
    }
}

void route_one_job(job_record* job, output_block* lines) {
    if (open_job(job)) {
        core_counter(CTR_PROCESSED);
        increment_job_retries(job);
        if (route_job(job, lines) == 0) {
            // Adds the flag to those already set, and before close_job and release_job, while this
            // worker still holds the job.
            set_job_flags(job, get_job_flags(job) | JF_NOFILTER);
            close_job(job);
            release_job(job);
        }
    } else {
        release_job(job);
    }
}

void worker_done() {
    // The count drops before the signal, so a caller woken by it finds the free place.
    InterlockedDecrement(&workers);
    if (HANDLE ended = worker_ended()) SetEvent(ended);
}

DWORD WINAPI job_worker(void* parameter) {
    output_block lines;  // written whole when the job is done
    route_one_job(static_cast<job_record*>(parameter), &lines);
    lines.flush();
    worker_done();
    return 0;
}

struct submission_task {
    std::string directory, name;
    bool route;
};

DWORD WINAPI submission_worker(void* parameter) {
    // Takes ownership of the task that the starter allocated, so it is freed when the worker
    // returns.
    std::unique_ptr<submission_task> task(static_cast<submission_task*>(parameter));
    output_block lines;
    job_record* job = nullptr;
    if (take_submission(task->directory.c_str(), task->name.c_str(), &job) && task->route) {
        route_one_job(job, &lines);
    }
    lines.flush();
    worker_done();
    return 0;
}

// Counts one more worker, waiting while MAX_JOB_WORKERS run.
void count_a_worker() {
    for (;;) {
        LONG now = workers;
        // If two callers both read 4, only one exchange to 5 succeeds; the other reads the count
        // again and waits.
        if (now < MAX_JOB_WORKERS && InterlockedCompareExchange(&workers, now + 1, now) == now) return;
        if (now < MAX_JOB_WORKERS) continue;
        wait_for_a_worker();
    }
}

}  // namespace

int running_job_workers() { return static_cast<int>(workers); }

int start_job_worker(job_record* job) {
    count_a_worker();
    HANDLE thread = CreateThread(nullptr, WORKER_STACK_SIZE, job_worker, job, 0, nullptr);
    if (!thread) {
        InterlockedDecrement(&workers);
        release_job(job);
        return 0;
    }
    // Closing the handle leaves the thread running; its end is tracked by the count alone.
    CloseHandle(thread);
    return 1;
}

int start_submission_worker(const char* directory, const char* name, bool route) {
    auto* task = new (std::nothrow) submission_task{directory, name, route};
    if (!task) return take_submission(directory, name, nullptr);
    count_a_worker();
    HANDLE thread = CreateThread(nullptr, WORKER_STACK_SIZE, submission_worker, task, 0, nullptr);
    if (!thread) {
        // No thread to spare: the file is taken here and routed by the
        // poll's pass over the ready jobs.
        InterlockedDecrement(&workers);
        delete task;
        return take_submission(directory, name, nullptr);
    }
    CloseHandle(thread);
    return 1;
}

void wait_for_job_workers() {
    while (workers > 0) wait_for_a_worker();
}
