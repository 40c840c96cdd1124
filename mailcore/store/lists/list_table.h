// The in-memory table of the mailing lists, loaded from the list definitions
// file at start-up; every list reader works from it. One re-entrant lock
// guards the table, the per-list lock owners and every look-up.
#pragma once

#include <cstdint>

#include "mailcore/store/lists/list_records.h"

struct list_header;

// The list source of the list manager and the mail robot.
constexpr source_id kListSource = static_cast<source_id>(-21536);

// 1 enters, 0 leaves the table's critical section.
void lock_list_table(int32_t enter);

// Sets up the table and its lock once, then (re)loads the table from LISTFILE:
// every entry, up to 4999, in file order. An entry without FILE is reported
// and left out; the entries after it still load. Lists without LIST_ID are
// numbered after the highest one (100 at least), and the file is then written
// again. Always 1.
int lists_startup();

// Look-up in the table by name (ignoring case) or, with a null name, by
// 1-based position: copies the whole definition, sets is_moderator to the
// number of moderators equal to a non-empty address, and with moderators_out
// sets up a new list of their copies (the caller frees it with dlist_clear).
// 0 found, -1 not found with error_out (128 bytes) set when given.
int32_t find_list(list_definition* definition_out, const char* name, int32_t ordinal, const char* address,
                  char* error_out, void* moderators_out);
// The same by LIST_ID: 1/0.
int find_list_by_id(list_definition* definition_out, int32_t list_id, list_header* moderators_out);
// The number of lists for flag 0; 0 for any other flag.
int32_t count_lists(int32_t flag);

// Changes made by the list manager window and the list settings sheet.
// Adds the list, or replaces the settings of the list of that name (its lock
// owner kept); moderators (80-byte elements) replace the list's moderators,
// the first becoming MODERATOR. A new list without LIST_ID is numbered. 1, or
// 0 when the table is full or the definition has no name or FILE.
int store_list_definition(const list_definition* definition, const list_header* moderators);
// 1 removed, 0 unknown or locked by another thread.
int delete_list_definition(const char* name);
// Gives the list a new name and membership file, its other settings and its
// lock kept. 1, or 0 when the list is unknown, locked by another thread, or
// another list has the new name.
int rename_list_definition(const char* name, const char* new_name, const char* file);

// write_list_file on LISTFILE; 0 when none is configured.
int save_lists();
