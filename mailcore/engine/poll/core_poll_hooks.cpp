/*
 * Holds the poll's single hook table, null in each member until set.
 */
#include "mailcore/engine/poll/core_poll.h"

namespace {
core_poll_hooks hooks{};
}

void set_core_poll_hooks(const core_poll_hooks& next) { hooks = next; }
const core_poll_hooks& current_core_poll_hooks() { return hooks; }
