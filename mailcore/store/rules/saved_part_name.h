// Where the SaveAttmt action may write a part: a name taken from a message
// is reduced to a plain file name, device names are refused and an existing
// file is never overwritten.
#pragma once

#include <cstddef>

// destination: "@" and a directory (the part's own file name goes inside
// it) or a file path chosen by the rule. When that file exists, a numbered
// variant of its name is taken ("name-1.ext", ...). On success the file is
// created empty, so no other writer can take the name, and its path is in
// out: 1. 0 when the name is unusable (empty, "." or "..", a device name)
// or no free variant is found.
int reserve_saved_part_file(char* out, size_t size, const char* destination, const char* part_name);

// 1 when the file name (no directory) names a device: CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, CONIN$, CONOUT$, with or without an extension.
int is_device_file_name(const char* name);
