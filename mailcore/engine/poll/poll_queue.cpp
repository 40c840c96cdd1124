// One poll of the core thread.
#include <windows.h>

#include <cstring>
#include <ctime>

#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/joblog/job_log.h"
#include "mailcore/engine/queue/queue_names.h"
#include <cstdio>
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/poll/job_workers.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_lock.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/submission/submission_files.h"

namespace {

constexpr int MAX_SECONDARY_LISTS = 64;

// The remembered lists of the two-pass mode, kept from poll to poll: the
// queue directory's and one per secondary queue (by position).
list_header queue_seen{nullptr, nullptr, 0, sizeof(submission_seen), 0, LIST_COPY_INLINE};
list_header secondary_seen[MAX_SECONDARY_LISTS];
bool secondary_ready = false;

int64_t next_warning_check = 0;

bool network_up() {
    const core_poll_hooks& hooks = current_core_poll_hooks();
    return !hooks.network_available || hooks.network_available();
}

// Each file goes to a worker that takes it and routes its job at once: taking
// a file costs a dozen file-system calls, and done one by one before any
// routing began it set the pace of the whole poll.
int take_and_route(const char* directory, const char* name) {
    return start_submission_worker(directory, name, network_up());
}

void take_submissions() {
    if (!secondary_ready) {
        for (auto& list : secondary_seen) init_submission_list(&list);
        secondary_ready = true;
    }
    // A worker claims again the job it has just committed: its record must
    // not be purged in between.
    hold_job_records();
    process_submissions(current_queue_settings().directory, &queue_seen, take_and_route);
    const list_header& secondary = current_secondary_queues();
    int index = 0;
    for (list_node* n = secondary.first; n && index < MAX_SECONDARY_LISTS; n = n->next, ++index) {
        process_submissions(static_cast<const char*>(dlist_element(&secondary, n)),
                            &secondary_seen[index], take_and_route);
    }
    // Before the pass over the ready jobs, which would otherwise find a
    // committed job between its worker's two claims.
    wait_for_job_workers();
    release_job_records();
}

bool unavailable_now(const char* what) {
    if (network_up()) return false;
    core_output("Network services unavailable - %s.\n", what);
    return true;
}

// Hands every ready and due job to a worker; false when the network went.
bool start_workers() {
    queue_scan* scan = nullptr;
    bool completed = true;
    for (job_record* job = open_queue_scan(QUEUE_CORE, 1, &scan); job; job = next_queue_job(scan)) {
        if (unavailable_now("processing cycle interrupted")) {
            release_job(job);
            completed = false;
            break;
        }
        int32_t status = get_job_status(job, nullptr, nullptr);
        if (status < 0 || (status & (JOB_CLAIMED | JOB_DELETED))) continue;
        start_job_worker(job);
    }
    wait_for_job_workers();
    end_queue_scan(scan);
    return completed;
}

bool idle_job(job_record* job) {
    int32_t status = get_job_status(job, nullptr, nullptr);
    return status >= 0 && !(status & (JOB_CLAIMED | JOB_CONTROL_OPEN | JOB_DELETED));
}

int64_t seconds_of(const packed_date& date) {
    struct tm t{};
    t.tm_year = date.year;
    t.tm_mon = date.month - 1;
    t.tm_mday = date.day;
    t.tm_hour = date.hour;
    t.tm_min = date.minute;
    t.tm_sec = date.second;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

int64_t now_seconds() {
    packed_date now;
    get_packed_date(&now);
    return seconds_of(now);
}

// One warning level per check, in rising order. false: the network went.
bool delay_warnings() {
    int64_t now = now_seconds();
    if (now < next_warning_check) return true;
    next_warning_check = now + DELAY_WARNING_PERIOD;
    const core_poll_hooks& hooks = current_core_poll_hooks();
    const core_run_settings& settings = current_core_run_settings();
    lock_queue(QUEUE_OUTGOING);
    queue_scan* scan = nullptr;
    bool completed = true;
    for (job_record* job = open_queue_scan(QUEUE_BOTH, 0, &scan); job; job = next_queue_job(scan)) {
        if (unavailable_now("processing cycle interrupted")) {
            completed = false;
            break;
        }
        int32_t state = 0;
        if (!idle_job(job)) continue;
        get_job_status(job, nullptr, &state);
        if (state != JOB_READY) continue;
        packed_date submitted{};
        get_job_dates(job, &submitted, nullptr);
        int64_t since = seconds_of(submitted);
        if (since < 0) continue;  // a date mktime cannot place warns nobody
        int64_t elapsed = now - since;
        // No level can be due yet: the job need not be opened (with many
        // queued jobs, opening each one every check would cost more than
        // delivering).
        if (elapsed <= 0 || (elapsed <= settings.dsn_time[0] && elapsed <= settings.dsn_time[1] &&
                             elapsed <= settings.dsn_time[2]))
            continue;
        if (!open_job(job)) continue;
        job_flags flags = get_job_flags(job);
        // The next level not sent whose delay has passed: warnings rise one
        // level per check and stop after the third (the highest first would
        // send the third, then the second and the first after it).
        static const job_flags kLevelBits[3] = {JF_DSN1_SENT, JF_DSN2_SENT, JF_DSN3_SENT};
        int level = 0;
        for (int i = 0; i < 3 && !level; ++i) {
            if (flags & kLevelBits[i]) continue;
            if (elapsed > settings.dsn_time[i]) {
                flags |= kLevelBits[i];
                level = i + 1;
            } else {
                break;
            }
        }
        if (level) {
            // A level whose time is 0 counts as done without a warning.
            if (settings.dsn_time[level - 1] == 0 ||
                (hooks.send_delay_warning && hooks.send_delay_warning(job, level))) {
                set_job_flags(job, flags);
            }
        }
        close_job(job);
        release_job(job);
    }
    end_queue_scan(scan);
    unlock_queue(QUEUE_OUTGOING);
    return completed;
}

void keep_failed_job(job_record* job, bool whole_job) {
    job_info info{};
    get_job_info(job, &info);
    char sender[200];
    std::snprintf(sender, sizeof sender, "%s", info.sender && info.sender[0] ? info.sender : "<>");
    char job_id[24];
    std::snprintf(job_id, sizeof job_id, "%s", info.job_id);
    char kept[JOB_NAME_SIZE];
    char text[160];
    replace_extension(kept, job->control_name, ".QCK");
    std::snprintf(text, sizeof text, "%s - kept aside as %s (no failure notice sent)",
                  whole_job ? "Job failed" : "Recipients failed", kept);
    write_log_entry('E', sender, text, job);
    if (set_job_aside(job, kept)) {
        write_system_message_fmt(9200, 10, "Core: job %s from %s: %s.", job_id, sender, text);
        core_output("Job %s: %s\n", job_id, text);
    } else {
        write_system_message_fmt(9200, 5, "Core: failed job %s could not be set aside (error %lu); it stays in the queue.",
                                 job_id, static_cast<unsigned long>(GetLastError()));
        close_job(job);
        release_job(job);
    }
}

void finished_jobs() {
    const core_poll_hooks& hooks = current_core_poll_hooks();
    queue_scan* scan = nullptr;
    for (job_record* job = open_queue_scan(QUEUE_BOTH, 0, &scan); job; job = next_queue_job(scan)) {
        if (unavailable_now("processing cycle interrupted")) break;
        if (!idle_job(job)) continue;
        int32_t state = JOB_READY;
        get_job_status(job, nullptr, &state);
        if (state == JOB_READY) continue;
        if (!open_job(job)) {
            release_job(job);
            continue;
        }
        job_info info{};
        get_job_info(job, &info);
        bool failures = state == JOB_FAILED || info.failed > 0;
        if (failures && !hooks.send_failure_notices) {
            // Nobody can tell the sender yet: the job stays, out of the way.
            keep_failed_job(job, state == JOB_FAILED);
            continue;
        }
        if (failures && !hooks.send_failure_notices(job, state == JOB_FAILED)) {
            keep_failed_job(job, state == JOB_FAILED);
            continue;
        }
        delete_job(job);
    }
    end_queue_scan(scan);
}

}  // namespace

void poll_queue() {
    if (!network_up()) {
        core_output("Network services unavailable - polling deferred.\n");
        return;
    }
    lock_queue(QUEUE_CORE);
    take_submissions();
    if (start_workers() && delay_warnings()) finished_jobs();
    unlock_queue(QUEUE_CORE);
}

int recover_all_submissions() {
    int restored = recover_submissions(current_queue_settings().directory);
    const list_header& secondary = current_secondary_queues();
    for (list_node* n = secondary.first; n; n = n->next) {
        restored += recover_submissions(static_cast<const char*>(dlist_element(&secondary, n)));
    }
    return restored;
}
