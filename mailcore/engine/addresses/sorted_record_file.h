// The alias and synonym files: a 128-byte header, then fixed-size records
// sorted by their leading key without regard to case, searched by bisection.
// Access is serialised through the files' sharing modes, so an open that
// meets another holder is retried; any other failure is answered at once.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr uint32_t kRecordFileHeaderSize = 128;

enum shared_open_result : int {
    SHARED_OPEN_OK = 1,
    SHARED_OPEN_FAILED = 0,  // missing, unreadable: retrying would not help
    SHARED_OPEN_BUSY = -255, // still held by another after every attempt
};

// CreateFileA with OPEN_EXISTING, retried while the system answers with a
// sharing or lock violation: attempts tries, delay_ms apart.
int open_shared_file(const char* path, DWORD access, DWORD share, int attempts, int delay_ms,
                     HANDLE* handle_out);

// Bisection over the records of an open file. The key field is the first
// key_size bytes of a record; on a match the value field (value_offset,
// value_size bytes) is copied into value_out (value_size + 1 bytes) and 1 is
// returned; 0 when absent or the file cannot be read.
int search_sorted_records(HANDLE file, uint32_t record_size, uint32_t key_size, uint32_t value_offset,
                          uint32_t value_size, const char* key, char* value_out);

// The fixed key field of a record compared with a text, ignoring case.
int compare_record_key(const char* field, uint32_t field_size, const char* key);
