#include "mailcore/engine/objects/object_lock.h"

#include <windows.h>

namespace {

// Created on first use so that any caller, even one that runs before
// oif_startup, finds a working lock.
CRITICAL_SECTION object_lock;

CRITICAL_SECTION& the_lock() {
    static const bool ready = [] {
        InitializeCriticalSection(&object_lock);
        return true;
    }();
    (void)ready;
    return object_lock;
}

}  // namespace

void object_lock_enter() { EnterCriticalSection(&the_lock()); }
void object_lock_leave() { LeaveCriticalSection(&the_lock()); }
