// File names that come from message headers and bodies (X-FILE, X-ZFUUE,
// uuencode begin lines, BinHex headers). Any outside sender writes them, so a
// name is reduced to its last path component and refused when it could name
// anything but a plain file inside the folder directory.
#pragma once

#include <cstddef>

// 1 with the safe name in out, 0 when the name is refused: empty, "." or
// "..", holding ':' (drive letters, streams), a wildcard or a control
// character, or naming a device (CON, PRN, AUX, NUL, COM1..9, LPT1..9, with
// or without an extension).
int safe_enclosure_name(char* out, size_t size, const char* value);
