// A critical section guarding one unit's process-wide state: created on
// first use (function-local static), never destroyed.
#pragma once

#include <windows.h>

struct process_lock {
    CRITICAL_SECTION section;
    process_lock() { InitializeCriticalSection(&section); }
    process_lock(const process_lock&) = delete;
    process_lock& operator=(const process_lock&) = delete;
};

class lock_scope {
public:
    explicit lock_scope(process_lock& lock) : section_(&lock.section) { EnterCriticalSection(section_); }
    ~lock_scope() { LeaveCriticalSection(section_); }
    lock_scope(const lock_scope&) = delete;
    lock_scope& operator=(const lock_scope&) = delete;

private:
    CRITICAL_SECTION* section_;
};
