// The statistics store: sections of named counters kept for the life of the
// core process. The core, protocol modules and daemons create sections and
// counters and change them from any thread; windows and reports read them.
// Everything is named by id, never by a pointer into the store, so a reader
// never holds on to an entry.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/record_layout.h"

enum stats_counter_type : int32_t {
    STATS_NUMBER = 0,
    STATS_TEXT = 1,
    STATS_TIME = 2,
};

enum stats_counter_flags : uint32_t {
    STATS_ADD = 0x01,      // a set adds to the value
    STATS_MAXIMUM = 0x02,  // a set only raises the value
    STATS_REUSE = 0x04,    // creation returns an existing counter of the same name
    STATS_SECTION_EXPANDED = 0x10000,
};

enum stats_entry_kind : int16_t { STATS_SECTION = 1, STATS_COUNTER = 2 };

// Report flags.
enum stats_report_flags : int32_t {
    STATS_REPORT_APPEND = 0x01,
    STATS_REPORT_SKIP_EMPTY = 0x02,
    STATS_REPORT_CHECKPOINT = 0x04,
};

// One section or counter, held by value in the store's list.
#pragma pack(push, 1)
struct stats_entry {
    int16_t level;  // 0 section, 1 counter
    int16_t kind;
    int32_t section;  // a section's own id; a counter's section
    int32_t key;      // the creator's own number for a counter; 0 for sections
    int32_t counter;  // a counter's unique id
    int32_t type;
    int32_t width;    // text counters: the longest text kept
    uint32_t flags;
    char* name;
    union {
        int32_t number;  // numbers; times in seconds since 1970, 0 = none
        char* text;      // width + 1 characters; null = no value
    } value;
    int32_t reported;  // numbers: the value at the last report checkpoint
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(stats_entry, 40);

// The section definition handed to stats_create_section: only the title is
// read.
struct stats_section_definition {
    const char* title;
};

// Creates the lists and the lock; further calls do nothing. Every other
// operation calls it first, so the store works before the core's start too.
void stats_init();
void stats_shutdown();

// The window told of every changed counter: message is posted to it with
// the counter's id as wParam (never a pointer into the store, so a repaint
// still queued when the store changes reads nothing stale). Null: none.
void stats_set_changed_window(HWND window, UINT message);

int32_t stats_create_section(const stats_section_definition* definition);
int32_t stats_reserved_1();
int32_t stats_reserved_2();
// The counter's id; with STATS_REUSE the id of any counter (of any section)
// whose name matches without regard to case. 0 when memory runs out.
int32_t stats_add_counter(int32_t section, const char* name, int32_t key, int32_t type, int32_t width,
                          uint32_t flags);
// Both setters change a counter by its type: a number by its flags, a text
// (value is a const char*) cut to its width, a time (0 = now). 1, or 0 when
// nothing has that id or key.
int32_t stats_set_text(int32_t counter, intptr_t value);
int32_t stats_set_value(int32_t section, int32_t key, intptr_t value);

// Walking the store in creation order: -1 when there is nothing further.
// name_out holds at least 128 characters.
int32_t stats_next_section(int32_t previous, char* name_out);
int32_t stats_next_counter(int32_t section, int32_t previous, char* name_out, int32_t* type_out,
                           int32_t* width_out, uint32_t* flags_out);
// 4 bytes for numbers and times, the text (empty when it has none) for text
// counters. 1, or 0 when no counter has that id.
int32_t stats_get_value(int32_t counter, void* out);

// Number counters of a section (-1 all): with flag 1 zeroed, otherwise their
// reported value becomes the current one.
void stats_checkpoint(int32_t section, int32_t flags);

// The report of one section (0 all) into path; 1, or 0 when the file cannot
// be opened.
int32_t stats_write_report(int32_t section, const char* path, int32_t flags);

// For the report writer and the statistics window: the lock, and walks over
// the entries in creation order while it is held (the visitor may change the
// entry's reported value, nothing else).
CRITICAL_SECTION* stats_lock();
typedef void (*stats_visit)(stats_entry* entry, void* context);
void stats_for_each_section(stats_visit visit, void* context);
void stats_for_each_counter(int32_t section, stats_visit visit, void* context);

// The section's counter with that key, or null (caller holds the lock).
const stats_entry* stats_find_counter_by_key(int32_t section, int32_t key);
