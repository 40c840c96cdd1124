// Scans over the job lists. A scan holds the queue lock only for one step,
// so jobs may be created, claimed or deleted between steps; deleted jobs
// leave the lists only when no scan is open, which is what lets a scan keep
// the node it stopped at instead of searching for its last job every step.
#include <cstdint>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_lists.h"
#include "mailcore/engine/queue/queue_lock.h"
#include "mailcore/engine/queue/queue_settings.h"

struct queue_scan {
    int32_t type;
    int32_t filter;
    int32_t restart;  // the next step starts at the head of the first list
    int32_t walking;  // queue type of the list being walked
    job_record* last;
    list_node* last_node;
    uint32_t generation;  // purge generation when last_node was taken
};

namespace {

constexpr int64_t PURGE_INTERVAL = 60;

int open_scans = 0;
int64_t last_purge = 0;

bool matches(const job_record* job, int filter, const packed_date& now) {
    if (job->status & JOB_DELETED) return false;
    bool due = compare_packed_dates(&job->next_attempt, &now) <= 0;
    switch (filter) {
    case 0: return true;
    case 1: return job->state == JOB_READY && due;
    case 2: return job->state == JOB_FAILED;
    case 3: return job->state == JOB_COMPLETE;
    case 6: return job->state == JOB_READY && due && job->retries == 0;
    default: return false;
    }
}

// The node after the job last returned, or null with *lost set when that
// job has left the list.
list_node* resume_point(queue_scan* scan, bool* lost) {
    *lost = false;
    if (scan->generation == purge_generation()) return scan->last_node->next;
    for (list_node* n = job_list(scan->walking)->first; n; n = n->next) {
        if (n->data == scan->last) return n->next;
    }
    *lost = true;
    return nullptr;
}

job_record* advance_queue_scan(queue_scan* scan) {
    packed_date now;
    get_packed_date(&now);
    queue_lock_guard lock;
    list_node* node;
    if (scan->restart) {
        scan->restart = 0;
        scan->walking = scan->type == QUEUE_OUTGOING ? QUEUE_OUTGOING : QUEUE_CORE;
        node = job_list(scan->walking)->first;
    } else {
        if (!scan->last) return nullptr;
        bool lost;
        node = resume_point(scan, &lost);
        if (lost) {
            scan->last = nullptr;
            return nullptr;
        }
    }
    for (;;) {
        for (; node; node = node->next) {
            auto* job = static_cast<job_record*>(node->data);
            if (matches(job, scan->filter, now)) {
                scan->last = job;
                scan->last_node = node;
                scan->generation = purge_generation();
                return job;
            }
        }
        if (scan->type != QUEUE_BOTH || scan->walking != QUEUE_CORE) break;
        scan->walking = QUEUE_OUTGOING;
        node = job_list(QUEUE_OUTGOING)->first;
    }
    scan->last = nullptr;
    return nullptr;
}

}  // namespace

job_record* open_queue_scan(int type, int filter, queue_scan** scan_out) {
    if (!scan_out) return nullptr;
    *scan_out = nullptr;
    auto* scan = static_cast<queue_scan*>(tracked_calloc(sizeof(queue_scan), ALLOC_QUEUE_SCAN));
    if (!scan) return nullptr;
    scan->type = type;
    scan->filter = filter;
    scan->restart = 1;
    // Counted open before the first step so that no purge can slip in
    // between that step and the count.
    {
        queue_lock_guard lock;
        open_scans++;
    }
    job_record* first = advance_queue_scan(scan);
    if (!first) {
        queue_lock_guard lock;
        open_scans--;
        tracked_free(scan);
        return nullptr;
    }
    *scan_out = scan;
    return first;
}

job_record* next_queue_job(queue_scan* scan) { return scan ? advance_queue_scan(scan) : nullptr; }

void end_queue_scan(queue_scan* scan) {
    if (!scan) return;
    tracked_free(scan);
    int64_t now = queue_seconds_now();
    queue_lock_guard lock;
    if (open_scans > 0) open_scans--;
    if (now - last_purge > PURGE_INTERVAL) {
        last_purge = now;
        if (open_scans == 0) purge_deleted_jobs();
    }
}

void hold_job_records() {
    queue_lock_guard lock;
    open_scans++;
}

void release_job_records() {
    queue_lock_guard lock;
    if (open_scans > 0) open_scans--;
}

// Called by the load at start and by the shut-down, with the queue lock held.
void reset_scan_bookkeeping() {
    open_scans = 0;
    last_purge = 0;
}
