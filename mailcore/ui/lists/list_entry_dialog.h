// The dialogs that name a mailing list and its membership file: "LISTSE" for
// a new or edited list, "LISTSEC" for a copy, with the copy's options.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mailcore/store/lists/list_records.h"

enum list_copy_flag : uint32_t {
    COPY_MEMBERSHIP = 0x01,
    COPY_MODERATORS = 0x02,
    COPY_RESET_DATES = 0x04,
    COPY_RESET_POSTINGS = 0x08,
    COPY_SET_PASSWORD = 0x10,
    COPY_ACTIVE_ONLY = 0x20,
    COPY_ALSO_NOMAIL = 0x40,
};

// The options of the last copy, kept while the program runs.
struct list_copy_options {
    uint32_t flags;
    char password[48];  // the common password of COPY_SET_PASSWORD
};
list_copy_options& current_list_copy_options();

// The error dialog a name and membership file earn, checked in this order:
// "LISTERR3" no name, "LISTERR2" a character a list address cannot carry,
// "LISTERR4" no file, "LISTERR5" a file that is not a full path (drive or
// network name); null when both are fit.
const char* list_entry_error(const char* name, const char* file);

// Gives the path the extension ".mlf", replacing the one it has; the path
// stays within size bytes.
void set_membership_extension(char* path, size_t size);

// Runs "LISTSEC" (copy) or "LISTSE" on the definition: IDOK with the name
// and file stored into it (and, for a copy, the options rebuilt), else
// IDCANCEL with the definition unchanged.
INT_PTR run_list_entry_dialog(list_definition* definition, bool copy);
