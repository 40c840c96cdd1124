// Holding a version-2 index against its master file. The store checks a
// folder before compacting it; the maintenance utility checks folders on
// request and adds its own duplicate-id test through the record visitor.
// The check never writes: both files are opened read-only and shared.
#pragma once

#include <cstdint>

#include "mailcore/store/formats/format_module.h"

enum v2_check_code : int {
    V2_CHECK_OK = 0,
    V2_CHECK_NO_MASTER = 1,
    V2_CHECK_NO_INDEX = 2,
    V2_CHECK_INDEX_LENGTH = 3,   // not a multiple of the record size
    V2_CHECK_INDEX_EOF = 4,      // a record could not be read whole
    V2_CHECK_NUMBERING = 5,      // record i does not carry number i
    V2_CHECK_LOCATION = 6,       // offset below the header or past the master's end
    V2_CHECK_SEEK = 7,           // the master could not be read there
    V2_CHECK_NO_MESSAGE_END = 8, // the byte before a later message is no Ctrl+Z
};

struct v2_check_result {
    int code;
    uint32_t record;      // the failing record
    uint32_t offset;      // its offset in the master file
    uint32_t records;     // records that passed
    int64_t master_length;
};

// Called for every record that passed, in order.
typedef void (*v2_record_visitor)(const IMESSAGE* record, uint32_t index, void* context);

// Checks the master file (".ZFM" added when the path has no extension) and
// the index of the same stem. Returns the code, also stored in the result.
int v2_check_folder(const char* master_path, v2_record_visitor visitor, void* context,
                    v2_check_result* result);

// The same for a master file and an index of any names (the committed files
// of an unfinished compaction).
int v2_check_files(const char* master_path, const char* index_path, v2_record_visitor visitor, void* context,
                   v2_check_result* result);

// The store's entry: the directory joined with the folder's file name; the
// store's texts ("Folder checks out OK." ...) at most 50 characters into
// text when it is not null. Codes as above, except that a missing index
// gives -2.
int fpv2_check_integrity(const char* directory, const folder_record* folder, char* text);
