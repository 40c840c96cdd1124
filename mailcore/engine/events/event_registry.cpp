/*
 * Keeps one list of handlers and calls those that match an event. A broadcast raises
 * broadcasts_running under the lock, walks the list unlocked and lowers the count at its end.
 * Registration and removal change the list only while holding the lock with the count at 0, so no
 * walk ever meets a changing list.
 */
#include "mailcore/engine/events/event_registry.h"

#include <windows.h>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/memory/tracked_alloc.h"

namespace {

constexpr alloc_id handler_id = 1600;
constexpr int wait_rounds = 20;
constexpr DWORD wait_interval_ms = 500;

INIT_ONCE registry_once = INIT_ONCE_STATIC_INIT;
CRITICAL_SECTION registry_lock;
list_header handlers;
int broadcasts_running = 0;  // guarded by registry_lock

BOOL CALLBACK create_registry(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&registry_lock);
    dlist_init(&handlers, sizeof(event_handler), LIST_COPY_INLINE, 0);
    return TRUE;
}

// Takes the lock at a moment when no broadcast runs. false (lock not held)
// when every round found one running.
bool lock_between_broadcasts() {
    event_registry_init();
    // Tries 20 times, 500 ms apart, about ten seconds in all. On success the caller owns the lock
    // and must release it. The sleep happens outside the lock, because a broadcast needs it to
    // lower the count. A handler that registers from inside its own broadcast would wait for
    // itself and get 0.
    for (int round = 0; round < wait_rounds; round++) {
        EnterCriticalSection(&registry_lock);
        if (broadcasts_running == 0) return true;
        LeaveCriticalSection(&registry_lock);
        Sleep(wait_interval_ms);
    }
    return false;
}

bool handles(const event_handler* h, uint32_t event_class, uint32_t subclass) {
    if (h->event_class == 0) return true;
    return h->event_class == event_class && (h->subclass == 0 || h->subclass == subclass);
}

// Every way out of broadcast_event after the count was raised must pass through here; a missed
// decrement would block registration for good.
int stop_broadcast(int result) {
    EnterCriticalSection(&registry_lock);
    broadcasts_running--;
    LeaveCriticalSection(&registry_lock);
    return result;
}

}  // namespace

void event_registry_init() { InitOnceExecuteOnce(&registry_once, create_registry, nullptr, nullptr); }

int register_event_handler(uint32_t event_class, uint32_t subclass, event_handler_proc handler,
                           uintptr_t user_data) {
    if (!handler) return 0;
    if (!lock_between_broadcasts()) return 0;
    event_handler entry{handler, event_class, subclass, user_data};
    bool added = dlist_append(&handlers, &entry, handler_id) != nullptr;
    LeaveCriticalSection(&registry_lock);
    return added ? 1 : 0;
}

int unregister_event_handler(uint32_t event_class, uint32_t subclass, event_handler_proc handler) {
    if (!handler) return 0;
    if (!lock_between_broadcasts()) return 0;
    int removed = 0;
    for (list_node* n = handlers.first; n; n = n->next) {
        auto h = static_cast<event_handler*>(dlist_element(&handlers, n));
        // Class and subclass are compared literally, so 0 is no wildcard here, and user_data is
        // not compared. A handler registered twice needs two removals.
        if (h->handler == handler && h->event_class == event_class && h->subclass == subclass) {
            dlist_remove(&handlers, n);
            removed = 1;
            break;
        }
    }
    LeaveCriticalSection(&registry_lock);
    return removed;
}

int broadcast_event(uint32_t event_class, uint32_t subclass, void* data, int flag) {
    event_registry_init();
    EnterCriticalSection(&registry_lock);
    if (!handlers.first) {
        LeaveCriticalSection(&registry_lock);
        return 0;
    }
    broadcasts_running++;
    LeaveCriticalSection(&registry_lock);

    // While this broadcast is counted nobody changes the list, so it is
    // walked without the lock and the handlers may take as long as they need.
    int remembered = 0;
    for (list_node* n = handlers.first; n; n = n->next) {
        auto h = static_cast<const event_handler*>(dlist_element(&handlers, n));
        if (!handles(h, event_class, subclass)) continue;
        int result = h->handler(event_class, subclass, data, h->user_data);
        if (!flag || result == 0) continue;
        if (result >= -999 && result <= 999) return stop_broadcast(result);
        remembered = result;
    }
    stop_broadcast(0);
    if (remembered == 0) return 0;
    // Takes the offset off again: a remembered 1005 returns 5 and -1003 returns -3.
    return remembered < 0 ? remembered + 1000 : remembered - 1000;
}
