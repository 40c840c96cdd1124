// The newer directory scan: filters by attribute mask and by the long file
// name, and can report the short name and all three file times. path_kind_raw
// (file, directory or nothing) sits on top of it.
#pragma once

#include <cstdint>

#include "mailcore/engine/scan/file_attributes.h"

enum dir_scan_flags : uint32_t {
    DSF_FILE_TIMES = 0x02,     // fill the three 64-bit file times
    DSF_SHORT_NAME = 0x04,     // fill the 8.3 name
    DSF_SYSTEM_MATCH = 0x10,   // keep "*.*" as the system matches it (no bare "*")
    DSF_MASK_ONLY = 0x1000,    // with a mask: an entry must share a bit with it
};

struct dir_scan_state;

struct dir_scan_record {
    char name[256];
    char short_name[32];
    uint32_t size;        // low 32 bits
    uint32_t attributes;
    uint16_t time;        // last write, DOS form, local time
    uint16_t date;
    uint64_t creation_time;
    uint64_t write_time;
    uint64_t access_time;
    dir_scan_state* state;  // null when closed
};

// 0 with the first entry, -1 (record closed).
int dir_scan_first(const char* pattern, dir_scan_record* record, uint32_t mask, uint32_t flags);
// 0 with the next entry, -1 at the end or without a state.
int dir_scan_next(dir_scan_record* record);
// 1, or 0 when already closed.
int dir_scan_close(dir_scan_record* record);

// 1 when the whole name matches the filter: "*" any run, "?" one character,
// others compared after the system's upper-casing.
int match_file_name(const char* filter, const char* name);

// 1 file, 2 directory, 0 nothing there. A drive root ("C:\") is a directory
// when the drive is there. A hidden or system file without the archive bit
// counts as nothing there.
int path_kind_raw(const char* path);
