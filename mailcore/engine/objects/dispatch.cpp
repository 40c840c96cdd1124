/*
 * Holds the parts of dispatching that need no template: the name a method gets to see, and a check
 * for an implementation without calling it.
 */
#include "mailcore/engine/objects/dispatch.h"

#include <cstring>

const char* method_visible_name(const oif_definition* definition, const char* name) {
    if (!name || (definition->flags & OIF_DEF_RAW_NAMES)) return name;
    const char* colon = std::strchr(name, ':');
    // Only the first colon is tested: "MAIL::size" becomes "size", but "a:b::c" stays whole.
    return colon && colon[1] == ':' ? colon + 2 : name;
}

bool dispatch_finds(const instance_entry* entry, int slot) {
    int start = 0;
    if (entry->flags & ENTRY_OVERRIDDEN) {
        start = STACK_DEPTH - 1;
        // While a method runs at level 2, the search starts at 1; at level 0 it stays at 0. This
        // must match the start chosen in dispatch.
        if (entry->flags & ENTRY_DISPATCHING) start = entry->level > 0 ? entry->level - 1 : 0;
    }
    for (int position = start; position >= 0; --position) {
        if (position > 0 && entry->definitions[position] == 0) continue;
        const oif_definition* definition = definition_at(entry->definitions[position]);
        if (definition && definition_method(definition, slot)) return true;
    }
    return false;
}
