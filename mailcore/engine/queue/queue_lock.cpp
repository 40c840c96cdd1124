/*
 * Three critical sections, one for the shared queue state and one for each queue, are built on
 * first use. A thread may enter one it already holds, but must leave it as often as it entered.
 */
#include "mailcore/engine/queue/queue_lock.h"

#include <windows.h>

namespace {

struct critical_section {
    CRITICAL_SECTION cs;
    critical_section() { InitializeCriticalSection(&cs); }
    ~critical_section() { DeleteCriticalSection(&cs); }
};

// Created on first use, so the lock works before the queue is started.
critical_section& queue_cs() {
    static critical_section cs;
    return cs;
}

critical_section& per_queue_cs(int queue) {
    static critical_section core, outgoing;
    return queue == 1 ? outgoing : core;
}

}  // namespace

void queue_lock_enter() { EnterCriticalSection(&queue_cs().cs); }
void queue_lock_leave() { LeaveCriticalSection(&queue_cs().cs); }
void lock_queue(int queue) { EnterCriticalSection(&per_queue_cs(queue).cs); }
void unlock_queue(int queue) { LeaveCriticalSection(&per_queue_cs(queue).cs); }
