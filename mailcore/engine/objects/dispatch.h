// How an operation on an instance reaches a method. Without stacking it is
// the base definition's; with definitions stacked over the base it is the
// topmost one that implements it, and an operation a method performs on its
// own handle reaches the next implementation below.
#pragma once

#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/instance_table.h"

// "type::name" reaches a method as "name" unless the definition asks for
// names unchanged.
const char* method_visible_name(const oif_definition* definition, const char* name);

// Calls call(method, instance data, visible name) for the chosen definition,
// or returns -8 when no applicable definition implements the slot.
template <typename Call>
int32_t dispatch(instance_entry* entry, int slot, const char* name, Call call) {
    if (!(entry->flags & ENTRY_OVERRIDDEN)) {
        const oif_definition* definition = definition_at(entry->definitions[0]);
        void* method = definition ? definition_method(definition, slot) : nullptr;
        if (!method) return OIF_NOT_IMPLEMENTED;
        return call(method, entry->data[0], method_visible_name(definition, name));
    }
    const uint16_t saved_level = entry->level;
    const uint8_t saved_dispatching = entry->flags & ENTRY_DISPATCHING;
    const uint16_t sequence = entry->sequence;
    int start = STACK_DEPTH - 1;
    if (entry->flags & ENTRY_DISPATCHING) {
        start = entry->level > 0 ? entry->level - 1 : 0;
    }
    for (int position = start; position >= 0; --position) {
        if (position > 0 && entry->definitions[position] == 0) continue;
        const oif_definition* definition = definition_at(entry->definitions[position]);
        void* method = definition ? definition_method(definition, slot) : nullptr;
        if (!method) continue;
        entry->flags |= ENTRY_DISPATCHING;
        entry->level = static_cast<uint16_t>(position);
        int32_t result = call(method, entry->data[position], method_visible_name(definition, name));
        // Only the dispatch state is put back: marks the method set on its
        // own object (a change, a stacking) stay, and an entry the method
        // released is left alone.
        if (entry->sequence == sequence) {
            entry->flags = static_cast<uint8_t>((entry->flags & ~ENTRY_DISPATCHING) | saved_dispatching);
            entry->level = saved_level;
        }
        return result;
    }
    return OIF_NOT_IMPLEMENTED;
}

// Whether any applicable definition implements the slot (same choice as
// dispatch makes, without calling).
bool dispatch_finds(const instance_entry* entry, int slot);
