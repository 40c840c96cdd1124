// Filling a membership file from plain address lists: the import of the list
// manager and the conversion of the subscriber files older versions kept.
#pragma once

#include <cstdint>

#include "mailcore/store/lists/list_records.h"

// Each non-empty line of the text file becomes a member: a leading ","
// gives status N, a Ctrl+A ends the address text and a "D" after it asks for
// digests; address and name are read as from an address header. A file with
// the extension .MLF that is already a membership file is left alone (1).
// 1 done, 0 when the file or the membership file cannot be opened or the
// list cannot be locked.
int import_membership_list(list_definition* list, const char* text_path);

// Converts the list's old subscriber file (its FILE) into its membership
// file. An old-format file that already has the extension .MLF is renamed to
// .V2X first (reported) and read from there. 1 done or already converted, 0
// failed.
int convert_subscriber_file(list_definition* list);
