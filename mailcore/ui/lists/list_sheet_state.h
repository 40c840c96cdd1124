// What the pages of the list settings sheet share while it is open (GUI
// thread only, one sheet at a time), and the small control helpers they all
// use.
#pragma once

#include <windows.h>

#include <cstddef>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/lists/list_records.h"

// A member as the membership page holds it: the record (its reserved word is
// the pending operation of membership_changes.h) and the address it was read
// with.
struct member_row {
    member_record member;
    char original[sizeof member_record::address];
};

struct list_sheet_state {
    char list_name[sizeof list_definition::name];
    list_definition definition;  // the working copy the pages edit
    list_header moderators;      // 80-byte addresses, the first the primary one
    list_header members;         // member_row, in file order
    bool members_loaded;         // the membership page read the file
    bool accepted;               // OK was pressed
    bool center_pending;
    int search_scope;            // 0 name, 1 address, 2 all fields; kept between searches
};
list_sheet_state& list_sheet();

// Every page: centres the sheet on the first page's start and applies the
// dialog font.
void init_sheet_page(HWND page);
// PSN_HELP opens the page's help; PSN_APPLY calls apply and marks the sheet
// accepted. true when the notification was one of the sheet's.
bool sheet_page_notify(HWND page, LPARAM lparam, int help_context, void (*apply)(HWND page));

// Fields of fixed size: at most size - 1 characters are kept.
void show_field(HWND page, int id, const char* text, size_t size);
void read_field(HWND page, int id, char* field, size_t size);
void show_check(HWND page, int id, bool on);
bool is_checked(HWND page, int id);
void show_number(HWND page, int id, long value);
long read_number(HWND page, int id);

// "Edit..." next to a file field: the text-file editor, unless the field
// holds the word STANDARD (then a message: the standard texts are built in).
void edit_named_file(HWND page, int field_id);

// The address a moderator or member may have; otherwise a message on the
// owner and false.
bool accept_address(HWND owner, const char* address);
