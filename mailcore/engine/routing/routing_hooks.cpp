/*
 * Holds one process-wide copy of the routing hooks, all null until replaced.
 */
#include "mailcore/engine/routing/routing_hooks.h"

namespace {
routing_hooks hooks{};
}

void set_routing_hooks(const routing_hooks& next) { hooks = next; }
const routing_hooks& current_routing_hooks() { return hooks; }
