// The object interface's one re-entrant lock. It guards the definition table,
// the instance table and the sequence counter; new and dispose methods run
// under it, so they may call the interface again on the same thread.
#pragma once

void object_lock_enter();
void object_lock_leave();

class object_lock_guard {
public:
    object_lock_guard() { object_lock_enter(); }
    ~object_lock_guard() { object_lock_leave(); }
    object_lock_guard(const object_lock_guard&) = delete;
    object_lock_guard& operator=(const object_lock_guard&) = delete;
};
