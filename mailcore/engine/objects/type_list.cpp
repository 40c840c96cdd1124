/*
 * Looks a name up in a comma-separated list by trimming each element and comparing it whole,
 * without regard to case. The exported query reads the list of the definition at stack position 0,
 * so types of definitions stacked above it are not consulted.
 */
#include "mailcore/engine/objects/type_list.h"

#include <cstring>

#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/instance_table.h"
#include "mailcore/engine/objects/object_interface.h"

bool type_list_has(const char* types, size_t width, const char* name) {
    const size_t name_length = std::strlen(name);
    const size_t length = strnlen(types, width);
    size_t start = 0;
    // Equality is included so that an empty list or a trailing comma still yields one last, empty
    // element.
    while (start <= length) {
        size_t end = start;
        while (end < length && types[end] != ',') ++end;
        size_t first = start;
        size_t last = end;
        while (first < last && (types[first] == ' ' || types[first] == '\t')) ++first;
        while (last > first && std::strchr(" \t\r\n", types[last - 1])) --last;
        if (last - first == name_length && _strnicmp(types + first, name, name_length) == 0) return true;
        start = end + 1;
    }
    return false;
}

extern "C" int32_t OIF_CALL oif_has_type(oif_handle handle, const char* type_name) {
    instance_entry* entry = instance_lookup(handle);
    if (!entry) return OIF_INVALID_HANDLE;
    if (!type_name) return OIF_BAD_ARGUMENT;
    const oif_definition* definition = definition_at(entry->definitions[0]);
    return type_list_has(definition->types, sizeof definition->types, type_name) ? OIF_OK : OIF_NOT_FOUND;
}
