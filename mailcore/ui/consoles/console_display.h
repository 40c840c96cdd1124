// A console shown in the frame: an MDI child hosting the console's dialog
// ("CONSOLE<type>" or its DlgName) with its line list, its sub-console list,
// the status line and the "Poll now" and "Pause" controls. Any thread may
// report a change; the display takes it on the GUI thread (a posted note),
// so no writer ever waits for the window.
#pragma once

#include <windows.h>

#include "mailcore/ui/consoles/console_record.h"

// Registers the dialog class "Q32CONSOLE". 1/0.
int register_console_class(HINSTANCE instance);

// GUI thread: 1 shown; 0 no MDI child could be made; -3 no dialog for the
// type (the hidden child stays until "DestroyDisplay"); -1 the dialog
// failed.
int create_console_display(console_record* console);
// GUI thread: destroys the dialog and its child.
void destroy_console_display(console_record* console);

enum console_note : WPARAM {
    NOTE_LINES = 1,         // lines added or dropped; lParam 1: select the last
    NOTE_LAST_LINE = 2,     // the last line changed (Append)
    NOTE_SUBCONSOLES = 3,   // sub-consoles added or removed
    NOTE_ROW = 4,           // lParam: the row (node ordinal) of a sub-console
    NOTE_BLOCK = 5,         // a sub-console's block moved in
    NOTE_STATUS = 6,        // the Status text changed
    NOTE_PAUSE = 7,         // lParam: the pause box's state
    NOTE_CONTROL_TEXT = 8,  // lParam: console_control_text*, the display frees it
};

struct console_control_text {
    int control;
    char text[80];
};

// Posts a note to the console's window when it is displayed; false when it
// is not (or the note could not be posted).
bool post_console_note(console_record* console, console_note note, LPARAM value);
