// Look-ups that definitions use to resolve the names they are asked for.
#include <cstring>

#include "mailcore/engine/objects/object_interface.h"

// Finds a name's index in an attribute table or a name list by a linear, case-insensitive search
// in which the first match wins. A miss returns the end position instead of an error, so the
// caller compares the result with the count before indexing.
extern "C" int32_t OIF_CALL oif_find_attribute(const oif_attribute_info* attributes, int32_t count,
                                               const char* name) {
    if (!attributes || !name) return count;
    for (int32_t i = 0; i < count; ++i) {
        // One byte longer than the field, so a name that fills all 30 bytes still ends in a zero.
        char entry_name[sizeof attributes[i].name + 1] = {};
        std::memcpy(entry_name, attributes[i].name, sizeof attributes[i].name);
        if (_stricmp(entry_name, name) == 0) return i;
    }
    return count;
}

extern "C" int32_t OIF_CALL oif_find_name(const char* const* names, int32_t count, const char* name) {
    if (!names || !name) return count < 0 ? 0 : count;
    int32_t i = 0;
    // A negative count means the list ends at a null pointer; with a real count, null entries are
    // skipped.
    for (; count < 0 ? names[i] != nullptr : i < count; ++i) {
        if (names[i] && _stricmp(names[i], name) == 0) return i;
    }
    return i;
}
