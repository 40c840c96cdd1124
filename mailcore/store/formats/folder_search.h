// The walk over a folder format's files that each format's find-first,
// find-next and end-finding entries share: one find_record, allocated under
// the format's own id so a leak report names the format, handed to the
// caller as the search handle and freed only by the end of the walk.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/scan/find_files.h"

// The record of a new walk over the files matching the pattern, positioned
// on the first one; null when none matches or memory is short. The handle is
// set whenever a record was made, so the end of the walk frees it either way.
inline find_record* begin_folder_search(const char* pattern, uint32_t attributes, alloc_id id, void** search) {
    auto* record = static_cast<find_record*>(tracked_calloc(sizeof(find_record), id));
    if (!record) return nullptr;
    *search = record;
    return find_first_file(pattern, record, attributes) == 0 ? record : nullptr;
}

inline int16_t end_folder_search(void** search) {
    if (search && *search) {
        auto* record = static_cast<find_record*>(*search);
        find_close(record);
        tracked_free(record);
        *search = nullptr;
    }
    return 1;
}
