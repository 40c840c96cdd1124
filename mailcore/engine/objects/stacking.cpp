// Stacking further definitions over an instance: each keeps its own instance
// data, and operations reach the topmost implementation first.
#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/instance_table.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/engine/objects/object_lock.h"

extern "C" int32_t OIF_CALL oif_override_object(oif_handle handle, int32_t definition_index, void* data) {
    object_lock_guard guard;
    instance_entry* entry = instance_lookup(handle);
    if (!entry) return OIF_INVALID_HANDLE;
    // Index 0 marks an empty position, and an index outside the table would
    // be read by every later dispatch.
    if (definition_index <= 0 || !definition_at(definition_index)) return OIF_BAD_ARGUMENT;
    for (int position = 1; position < STACK_DEPTH; ++position) {
        if (entry->definitions[position] != 0) continue;
        entry->definitions[position] = static_cast<uint16_t>(definition_index);
        entry->data[position] = data;
        entry->flags |= ENTRY_OVERRIDDEN;
        return OIF_OK;
    }
    return OIF_LIMIT_REACHED;
}

extern "C" int32_t OIF_CALL oif_unoverride_object(oif_handle handle, int32_t definition_index, void* data) {
    object_lock_guard guard;
    instance_entry* entry = instance_lookup(handle);
    if (!entry) return OIF_INVALID_HANDLE;
    if (!(entry->flags & ENTRY_OVERRIDDEN)) return OIF_NOT_FOUND;
    for (int position = 1; position < STACK_DEPTH; ++position) {
        if (definition_index <= 0 || entry->definitions[position] != definition_index ||
            entry->data[position] != data) {
            continue;
        }
        for (int above = position; above + 1 < STACK_DEPTH; ++above) {
            entry->definitions[above] = entry->definitions[above + 1];
            entry->data[above] = entry->data[above + 1];
        }
        entry->definitions[STACK_DEPTH - 1] = 0;
        entry->data[STACK_DEPTH - 1] = nullptr;
        if (entry->definitions[1] == 0) entry->flags &= ~ENTRY_OVERRIDDEN;
        return OIF_OK;
    }
    return OIF_NOT_FOUND;
}
