// The classic directory scan with DOS attribute semantics: plain files always
// come back; hidden, system and directory entries only when the mask asks for
// one of their bits; mask bit 8 delivers the drive's volume label instead.
// Used by the queue, mailbox and folder scans and by module discovery.
// All state lives in the caller's record; close every record opened, also
// after -1 from find_next_file.
#pragma once

#include <cstdint>

#include "mailcore/engine/scan/file_attributes.h"

struct find_state;

struct find_record {
    find_state* state;  // null when closed
    uint32_t size;      // low 32 bits
    uint32_t attributes;
    uint16_t time;      // last write, DOS form, local time
    uint16_t date;
    char name[256];
};

// 0 with the first entry, -1 when nothing matches or on error (record closed).
int find_first_file(const char* pattern, find_record* record, uint32_t mask);
// 0 with the next entry, -1 at the end or on error.
int find_next_file(find_record* record);
// 1, or 0 when the record was already closed.
int find_close(find_record* record);

// Volume label of the drive holding the path (made absolute first), or null.
// The text lives in a buffer of the calling thread until its next call.
const char* get_volume_label(const char* path);
