// The incremental member search of the membership page ("FIND").
#pragma once

#include <windows.h>

#include "mailcore/engine/lists/dlist.h"

enum member_search_scope : int { FIND_BY_NAME = 0, FIND_BY_ADDRESS = 1, FIND_IN_ALL_FIELDS = 2 };

// The first member row after start (from the first row when start is null)
// whose name, address, or name, address or comment contains the text,
// ignoring case; null when none does.
list_node* find_member_row(const list_header* members, list_node* start, const char* text, int scope);

// Runs the search dialog just below the member list, modal to the page.
void show_member_search(HWND page, HWND member_list);
