// The core's main road: the core thread wakes every second, and at each poll
// interval turns submission files into jobs, each on a worker thread that
// routes the job it made at once, then gives every other ready core-queue
// job a worker thread that routes it (at most five at once, 64 KB stacks),
// sends delay warnings and notifies and deletes finished jobs. The alert
// thread runs the alert check.
#pragma once

#include <cstdint>

#include "mailcore/engine/queue/job_record.h"

constexpr int MAX_JOB_WORKERS = 5;
// What each core, alert and worker thread commits up front. Its reservation is
// the program's default (at least 1 MB, held by the check of the shipped
// binaries), so a deep message (nested MIME, long rule chains, a daemon
// call) grows the stack instead of overflowing a bare 64 KB, on Windows as
// under Wine.
constexpr unsigned WORKER_STACK_SIZE = 65536;
constexpr int DELAY_WARNING_PERIOD = 900;

// Units the poll calls into; a null member is skipped (the network counts as
// available, nothing is warned, notified or maintained).
struct core_poll_hooks {
    int (*network_available)();
    void (*directory_poll_begin)();
    void (*directory_poll_end)();
    // level 1 to 3; non-zero when the warning went out.
    int (*send_delay_warning)(job_record* job, int level);
    // Failure notices for the job's recipients that are not complete (all
    // non-zero) or only the failed ones (0). Non-zero: the job may be
    // deleted; 0: the sender could not be told and the job is kept aside.
    int (*send_failure_notices)(job_record* job, int not_complete);
    void (*daily_maintenance)();
    // DAILY_EXIT: ends the run the way a scheduled shut-down does.
    void (*request_scheduled_shutdown)();
    void (*run_alert_check)();
};
void set_core_poll_hooks(const core_poll_hooks& hooks);
const core_poll_hooks& current_core_poll_hooks();

// Starts the core thread and the alert thread (after the configuration and
// the queue are loaded, and left-over submission files settled). 1/0.
int start_core_threads();
// Sets the exit flag and waits up to wait_ms for the core thread to end
// (it finishes the poll it is in). 1 when it ended.
int stop_core_threads(unsigned wait_ms);
// After a stop_core_threads that answered 0: 1 the core thread (a poll with
// its workers), 2 the alert thread, or both, had not ended.
int core_threads_still_running();
bool core_thread_running();

// One poll: submissions, workers, delay warnings, finished jobs.
void poll_queue();
// Settles the submission files a stopped core left half-taken in the queue
// directory and the secondary queues; start-up calls it before the first
// poll.
int recover_all_submissions();

// Commands 1024 (pause: flags non-zero), 1025 (poll now), 1026 (bits 0x01 or
// 0x80 resume, 0x02 or 0x40 pause, 0x04 or 0x100 toggle). Always 0.
int core_command_handler(int command, uint32_t flags, void* unused);
bool core_is_paused();

// The workers running now.
int running_job_workers();

// Daily maintenance when the day has changed and MAINT_HOUR:MAINT_MIN has
// passed; 1 when it ran. With DAILY_EXIT and more than an hour of running it
// also asks for the scheduled shut-down and sets the exit flag.
int daily_maintenance_due(int64_t now, int64_t started);
