/*
 * Registers the four built-in object types and keeps the index of each in a global for other code.
 * A type whose name is already in the definition table takes the existing index, so a second run
 * does not register it twice.
 */
#include "mailcore/engine/objects/builtins/builtin_types.h"

#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/object_interface.h"

int32_t global_container_index = -1;
int32_t global_item_index = -1;
int32_t callback_list_index = -1;
int32_t file_object_index = -1;

namespace {

int register_one(oif_definition (*make)(), int32_t* index) {
    oif_definition definition = make();
    int32_t existing = find_definition(definition.name);
    *index = existing >= 0 ? existing : oif_register(&definition);
    return *index >= 0;
}

}  // namespace

int register_builtin_types() {
    // The chain stops at the first type that fails, and the indexes after it keep their earlier
    // values, -1 on a first run.
    return register_one(global_container_definition, &global_container_index) &&
           register_one(global_item_definition, &global_item_index) &&
           register_one(callback_list_definition, &callback_list_index) &&
           register_one(file_object_definition, &file_object_index);
}
