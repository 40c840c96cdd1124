// A console: the running log and status of one part of the mail server (the
// core, a protocol module), an object of type "MCONSOLE" of the object
// interface so that the core and the modules drive it alike. It keeps its
// lines (at most Maxlines), may be shown in a frame window, and may hold
// sub-consoles: one per job worker, whose lines go to the console as one
// block when the job ends, or one per connection of a module, shown as a
// row of a second list.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/objects/oif_records.h"

enum console_flags : uint32_t {
    CONSOLE_SHOW_STATUS = 0x02,
    CONSOLE_SHOW_PAUSE = 0x08,
    CONSOLE_SHOW_POLL_NOW = 0x10,
    CONSOLE_CONNECTION_COLUMNS = 0x20,
    CONSOLE_FRAME_BLOCKS = 0x40,
    CONSOLE_TIME_STAMPS = 0x80,
};

// A line whose first byte is this is drawn as a horizontal rule.
constexpr char CONSOLE_SEPARATOR = '\x01';
constexpr int32_t CONSOLE_DEFAULT_MAXLINES = 250;

struct console_record {
    uint32_t type;   // 0-3 or 100: dialog "CONSOLE<type>"; 255: DlgName
    uint32_t flags;  // console_flags
    uint32_t sequence;  // a console: the next sub-console's id; a sub-console: its own
    CRITICAL_SECTION lock;
    HWND dialog;     // while displayed
    HWND mdi_child;  // while displayed
    list_header lines;        // element: the owned text (char*)
    list_header subconsoles;  // element: console_record* (a console only)
    bool has_subconsole_list;
    int32_t maxlines;
    int32_t node_ordinal;  // a sub-console: its row in the parent's list
    oif_handle handle;     // a sub-console: its own handle
    console_record* parent;
    char dlg_name[30];
    char owner[50];
    char title[80];
    char status[80];
    char next_poll[30];
    char current_status[80];
    char username[50];
    char start_time[30];
    char ip_address[30];
};

// The time-stamped form of a line: "Fri 18, 3:04:05: text" (at most 900
// characters of the text). out: at least 960 bytes.
void stamp_console_line(const char* text, char* out, size_t size);

// Adds a line (a copy, stamped when stamping applies, when copy is set; the
// pointer itself, now owned, otherwise), then drops the oldest lines beyond
// Maxlines. The number dropped, or -1 when the copy could not be made. The
// caller holds the console's lock.
int add_console_line(console_record* console, char* text, bool copy);
// Releases every line. The caller holds the lock.
void release_console_lines(console_record* console);
