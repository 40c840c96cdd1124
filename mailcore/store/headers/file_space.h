// File sizes and free disk space as the store checks them before writing.
#pragma once

#include <cstdint>

// Size in bytes, -1 when the file cannot be opened.
int32_t file_size_of(const char* path);

// 0 with the size from a directory scan (second_out always 0), else the
// scan's error.
int get_file_size(const char* path, uint32_t* size_out, uint32_t* second_out);

// Free kilobytes of the drive, -1 on failure; path_free_kb takes the drive of
// a path "X:...", -1 for any other path.
int32_t drive_free_kb(char drive_letter);
int32_t path_free_kb(const char* path);
