/*
 * Backs the scoped stage locks with one critical section per stage, all set up once by the first
 * thread to ask, so a stage_lock needs no earlier init_stage_locks call.
 */
#include "mailcore/engine/routing/stage_locks.h"

#include <windows.h>

namespace {

CRITICAL_SECTION locks[STAGE_COUNT];
INIT_ONCE locks_ready = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK initialise(PINIT_ONCE, PVOID, PVOID*) {
    for (auto& lock : locks) InitializeCriticalSection(&lock);
    return TRUE;
}

}  // namespace

void init_stage_locks() { InitOnceExecuteOnce(&locks_ready, initialise, nullptr, nullptr); }

stage_lock::stage_lock(routing_stage stage) : held(stage) {
    init_stage_locks();
    EnterCriticalSection(&locks[stage]);
}

stage_lock::~stage_lock() { LeaveCriticalSection(&locks[held]); }
