// The about box "ABOUT" (frame command 201) and the information box "INFO"
// it opens: version, mode, Windows version, directories and the directory
// module's own text.
#pragma once

#include <windows.h>

extern const char TOLVANE_VERSION_TEXT[];  // "Tolvane/32, v1.0, Dec 16 2026"

void about_command(HWND frame, UINT command);

// The information text (CR LF lines), as the box shows it.
int information_text(char* out, int size);
