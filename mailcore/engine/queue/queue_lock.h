// The queue lock guards both job lists, every job's status bits and owner,
// the file-name counters and the scan bookkeeping. The two per-queue locks
// let a caller keep a whole queue still (the poll, modules); whoever takes a
// per-queue lock and the queue lock takes the per-queue lock first.
#pragma once

void queue_lock_enter();
void queue_lock_leave();

struct queue_lock_guard {
    queue_lock_guard() { queue_lock_enter(); }
    ~queue_lock_guard() { queue_lock_leave(); }
    queue_lock_guard(const queue_lock_guard&) = delete;
    queue_lock_guard& operator=(const queue_lock_guard&) = delete;
};

// queue 1 is the outgoing queue; any other value the core queue.
void lock_queue(int queue);
void unlock_queue(int queue);
