#include "mailcore/engine/objects/builtins/builtin_types.h"
#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/instance_table.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/engine/objects/object_lock.h"

// Safe to call again: the tables and the built-in definitions are set up
// only once.
extern "C" int32_t OIF_CALL oif_startup() {
    object_lock_guard guard;
    if (!definition_table_setup() || !instance_table_setup()) return 0;
    return register_builtin_types() ? 1 : 0;
}
