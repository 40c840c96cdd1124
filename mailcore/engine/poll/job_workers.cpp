#include "mailcore/engine/poll/job_workers.h"

#include <windows.h>

#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/routing/route_job.h"
#include "mailcore/engine/queue/job_files.h"

namespace {

volatile LONG workers = 0;

// Signalled by every worker as it ends; the poll waits on it instead of
// sleeping between tests of the count.
HANDLE worker_ended() {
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

DWORD WINAPI job_worker(void* parameter) {
    auto* job = static_cast<job_record*>(parameter);
    output_block lines;  // written whole when the job is done
    if (open_job(job)) {
        core_counter(CTR_PROCESSED);
        increment_job_retries(job);
        if (route_job(job, &lines) == 0) {
            set_job_flags(job, get_job_flags(job) | JF_NOFILTER);
            close_job(job);
            release_job(job);
        }
    } else {
        release_job(job);
    }
    lines.flush();
    InterlockedDecrement(&workers);
    if (HANDLE ended = worker_ended()) SetEvent(ended);
    return 0;
}

}  // namespace

int running_job_workers() { return static_cast<int>(workers); }

int start_job_worker(job_record* job) {
    for (;;) {
        LONG now = workers;
        if (now < MAX_JOB_WORKERS && InterlockedCompareExchange(&workers, now + 1, now) == now) break;
        if (now < MAX_JOB_WORKERS) continue;
        wait_for_a_worker();
    }
    HANDLE thread = CreateThread(nullptr, WORKER_STACK_SIZE, job_worker, job, 0, nullptr);
    if (!thread) {
        InterlockedDecrement(&workers);
        release_job(job);
        return 0;
    }
    CloseHandle(thread);
    return 1;
}

void wait_for_job_workers() {
    while (workers > 0) wait_for_a_worker();
}
