// Temporary directory and file names. Names are drawn from the core's locked
// random generator; every routine writes into the caller's buffer of the
// given size, so any thread may call them at once.
#pragma once

#include <cstddef>

// The configured scratch directory (SCRATCH) takes precedence over the
// environment; the configuration sets it, null or "" clears it.
void set_scratch_directory(const char* directory);
// The configured scratch directory, empty when none is set.
char* get_scratch_directory(char* out, size_t size);

// SCRATCH when set, else the first of TEMP, TMP, BTMP that exists (leading
// blanks skipped); a trailing "\" or "/" is removed when the text is longer
// than 3 characters, so "C:\" keeps it. Empty when none applies.
char* get_temp_directory(char* out, size_t size);

// prefix + random characters from A-Z0-9 up to 8 characters in all (none when
// the prefix has 8 or more), then "." and the extension unless it is empty
// (no doubled "."); cut to size - 1 characters.
char* make_random_file_name(char* out, size_t size, const char* prefix, const char* extension);

// 1 with a name in directory that does not exist, found within 30 tries; 0
// after 30 existing names or when the path does not fit.
int make_unique_file_name(char* out, size_t size, const char* directory, const char* prefix,
                          const char* extension);

// make_unique_file_name in the temporary directory with the extension ".TMP".
int make_temp_file_name(char* out, size_t size);

// "%04X%X" of random_below(32000) and the low 16 bits of the tick count.
// Written into the caller's buffer (at least 9 bytes) instead of the shared
// static buffer the name once lived in, so threads cannot overwrite each
// other's name.
char* make_random_hex_name(char* out, size_t size);
