/*
 * Guards each list with the id of the thread that owns it, 0 meaning free. Every look at the id
 * and every change to it happens under the table lock, so testing and taking are one step.
 * lock_list repeats try_lock and lets go of the table lock between tries, so that the owner can
 * get in to unlock.
 */
#include "mailcore/store/lists/list_locks.h"

#include <windows.h>

#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/list_table_internal.h"

namespace {

// 1 taken, 0 held by another thread, -1 unknown list.
int try_lock(const char* name) {
    lock_list_table(1);
    list_table_entry* entry = find_list_entry(name);
    int result = -1;
    if (entry) {
        DWORD self = GetCurrentThreadId();
        if (entry->definition.lock_owner == 0 || entry->definition.lock_owner == self) {
            entry->definition.lock_owner = self;
            result = 1;
        } else {
            result = 0;
        }
    }
    lock_list_table(0);
    return result;
}

}  // namespace

int32_t lock_list(const char* name, int32_t wait) {
    int result = try_lock(name);
    // Only a list held by another thread is worth waiting for; an unknown list (-1) ends here as
    // 0.
    if (result != 0 || wait <= 0) return result > 0;
    ULONGLONG start = GetTickCount64();
    ULONGLONG limit = static_cast<ULONGLONG>(wait) * 1000;
    for (;;) {
        Sleep(100);
        result = try_lock(name);
        if (result != 0) return result > 0;
        // Checked after a try, so with wait 1 the loop gives up at the first failed try past 1000
        // ms.
        if (GetTickCount64() - start > limit) return 0;
    }
}

int32_t unlock_list(const char* name) {
    lock_list_table(1);
    list_table_entry* entry = find_list_entry(name);
    int result = 0;
    if (entry) {
        DWORD owner = entry->definition.lock_owner;
        if (owner == 0) {
            result = 1;
        } else if (owner == GetCurrentThreadId()) {
            entry->definition.lock_owner = 0;
            result = 1;
        }
    }
    lock_list_table(0);
    return result;
}

int list_locked_by_caller(const char* name) {
    lock_list_table(1);
    list_table_entry* entry = find_list_entry(name);
    int held = entry && entry->definition.lock_owner == GetCurrentThreadId();
    lock_list_table(0);
    return held;
}
