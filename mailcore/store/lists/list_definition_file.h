// The list definitions file (LISTFILE): one entry per list, a name line and
// the indented keyword lines under it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mailcore/store/lists/list_records.h"

struct list_header;

// One entry as read: the settings, every MODERATOR value in file order, the
// entry's lines as they stood (so that an entry the table cannot take is not
// lost when the file is written again) and whether it names a FILE.
struct list_file_entry {
    list_definition definition;
    std::vector<std::string> moderators;
    std::vector<std::string> lines;
    bool has_file = false;
};

// Clears the record and gives it the defaults of a new list: PUBLIC on,
// FANOUT 1, DIGEST_MAXSIZE 2147483647, DIGEST_MAXWAIT 24.
void clear_list_definition(list_definition* definition);

// Applies one keyword line of an entry ("KEY: value", a "#" starting a
// comment); unknown keywords and lines without ":" change nothing. 1 when
// the line was a known keyword.
int apply_list_keyword(list_definition* definition, std::vector<std::string>* moderators, const char* line);

// Reads the file once, handing each entry in file order to visit until it
// returns false. 0 when the file cannot be opened.
int for_each_list_entry(const char* path, const std::function<bool(list_file_entry&)>& visit);

// Sets up a list of moderator addresses: 80-byte elements copied into
// blocks the list owns, freed with dlist_clear.
void init_moderator_list(list_header* list);

// The error texts of the look-ups (error_out holds 128 bytes).
void list_not_found_text(char* error_out, const char* name, int ordinal);
constexpr const char* kNoMasterListFile = "Internal error: unable to find master list file.";
constexpr const char* kListEntryError = "List specification error - contact postmaster.";
constexpr int kListErrorSize = 128;

// Reads one entry from the file itself (not the table): the first named so
// (ignoring case), else the one at the 1-based ordinal. With an address,
// is_moderator counts the MODERATOR values equal to it; moderators_out, when
// given, is set up as a new list of their copies (init_moderator_list). 0, or -1
// with error_out set (the record is still filled for an entry without FILE).
int read_list_definition(list_definition* definition_out, const char* name, int ordinal, const char* address,
                         char* error_out, list_header* moderators_out);
