/*
 * Holds one process-wide copy of the start-up hooks, null until set.
 */
#include "mailcore/engine/config/config_hooks.h"

namespace {

core_config_hooks g_hooks{};

}  // namespace

void set_core_config_hooks(const core_config_hooks& hooks) { g_hooks = hooks; }
const core_config_hooks& current_core_config_hooks() { return g_hooks; }
