/*
 * Holds the one process-wide set of delivery hooks, which each set call replaces whole.
 */
#include "mailcore/engine/delivery/local_delivery.h"

namespace {
delivery_hooks& stored() {
    static delivery_hooks hooks{};
    return hooks;
}
}  // namespace

void set_delivery_hooks(const delivery_hooks& hooks) { stored() = hooks; }

const delivery_hooks& current_delivery_hooks() { return stored(); }
