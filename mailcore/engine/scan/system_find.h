// What both directory scans take from the system's find-first/find-next.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mailcore/engine/scan/long_name_match.h"

// The last-write time in DOS form, local time.
inline void dos_write_time(const FILETIME& written, uint16_t* date, uint16_t* time) {
    FILETIME local;
    WORD dos_date = 0, dos_time = 0;
    if (FileTimeToLocalFileTime(&written, &local)) FileTimeToDosDateTime(&local, &dos_date, &dos_time);
    *date = dos_date;
    *time = dos_time;
}

// The first (when *handle is INVALID_HANDLE_VALUE) or next entry whose long
// name matches the pattern and that keep accepts; false at the end, with
// *handle left open for the caller to close.
template <typename Keep>
bool next_system_entry(HANDLE* handle, const char* pattern, WIN32_FIND_DATAA* data, Keep keep) {
    if (*handle == INVALID_HANDLE_VALUE) {
        *handle = FindFirstFileA(pattern, data);
        if (*handle == INVALID_HANDLE_VALUE) return false;
    } else if (!FindNextFileA(*handle, data)) {
        return false;
    }
    while (!long_name_matches(pattern, data->cFileName) || !keep(*data)) {
        if (!FindNextFileA(*handle, data)) return false;
    }
    return true;
}
