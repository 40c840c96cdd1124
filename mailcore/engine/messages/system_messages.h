// System messages: the core's in-memory log of noteworthy events. Every part
// of the core, the protocol modules and the daemons report a line with a
// source number and a level; lines above LOGLEVEL are dropped, the others are
// kept time-stamped, oldest first, LOGMAX of them at most. The "System
// Messages" window shows the list and draws it under the list's lock; the
// list lives here so that it works, and can be tested, without any window.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mailcore/engine/lists/dlist.h"

typedef uint16_t source_id;      // names the writer; core writers use multiples of 10
typedef uint16_t message_level;  // compared as a signed 16-bit number

enum : message_level {
    MSG_URGENT = 5,
    MSG_SIGNIFICANT = 10,
    MSG_NORMAL = 15,
    MSG_INFORMATIONAL = 20,
    MSG_DEBUGGING = 25,
};

// One kept line (an element of the list, copied into its node).
struct system_message {
    uint8_t written[7];  // packed date: year - 1900, month, day, hour, minute, second, weekday
    uint16_t level;
    uint16_t source;
    char* text;  // owned
};

// The writers. Any thread may call them.
void write_system_message(source_id source, message_level level, const char* text);
// Formats into 1,024 characters at most.
void write_system_message_fmt(source_id source, message_level level, const char* format, ...);
// The format is string string_number of the program's string table (255
// characters at most); a number without a string writes nothing.
void write_system_message_res(source_id source, message_level level, unsigned string_number,
                              ...);

// LOGLEVEL and LOGMAX as configured (defaults 15 and 100). Lowering LOGMAX
// shrinks the list by one line with each later write.
void set_system_message_limits(int log_level, int log_max);
int system_message_level_limit();

// The list and the lock that guards it; readers hold the lock while they
// walk the list.
list_header* system_message_list();
CRITICAL_SECTION* system_message_lock();
// Frees every kept line (shut-down and tests).
void clear_system_messages();

// The window showing the list, or null; each write then tells its list
// control that the list changed.
void set_system_messages_window(HWND dialog);

// The Time column of a line: "Jan 5, 9:07:03", or "" for a line whose source
// number is not a multiple of 10. out holds at least 32 bytes.
char* system_message_time_text(const system_message* line, char* out);

// The text that copying the selected lines (node flag 1) puts on the
// clipboard: per line "Sun, 09:07:03" when the source number is a multiple
// of 10, then a tab, the text and CR LF. A new block (tracked allocator) the
// caller frees, or null when no line is selected. The caller holds the lock.
char* system_messages_copy_text(const list_header* list);

// Puts that text on the clipboard. 1 done, 0 nothing selected or the
// clipboard could not be had (it is then left as it was).
int copy_system_messages(HWND owner);
