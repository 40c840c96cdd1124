// The event registry: loaded modules and daemons talk to each other through
// the core. One registers a handler for an event class and subclass, another
// broadcasts an event, and every matching handler is called. The core itself
// only keeps the registry (services table slots 174 to 176).
//
// Broadcasts may run on several threads at once and call the handlers
// without holding the lock; registration and removal therefore wait until no
// broadcast is in progress, and give up after about ten seconds. A handler
// must not register or unregister from inside a broadcast.
#pragma once

#include <cstdint>

// event_handler_proc is part of the interface for loaded code.
#include "sdk/tolvane_module.h"

// One registration, kept in registration order.
struct event_handler {
    event_handler_proc handler;
    uint32_t event_class;  // 0 = every class (and every subclass)
    uint32_t subclass;     // 0 = every subclass of the class
    uintptr_t user_data;   // handed back to the handler
};

// Creates the lock; called once early in start-up. Harmless when repeated.
void event_registry_init();

// 1 registered, 0 not (null handler, or broadcasts kept running).
int register_event_handler(uint32_t event_class, uint32_t subclass, event_handler_proc handler,
                           uintptr_t user_data);

// Removes the first registration with this handler, class and subclass.
// 1 removed, 0 not.
int unregister_event_handler(uint32_t event_class, uint32_t subclass, event_handler_proc handler);

// Calls every matching handler in registration order. With flag 0 the
// results are ignored and the result is 0. Otherwise a handler result from
// -999 to 999 other than 0 ends the broadcast and is returned; larger ones are
// remembered (the last wins) and the walk goes on, ending in r + 1000 for a
// remembered negative r, r - 1000 for a positive one, 0 when none.
int broadcast_event(uint32_t event_class, uint32_t subclass, void* data, int flag);
