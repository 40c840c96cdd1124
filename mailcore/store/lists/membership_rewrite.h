// Rewriting a membership file without its deleted lines.
#pragma once

#include "mailcore/store/lists/list_records.h"

// With the list's lock held by the caller: writes the header and every member
// that is not deleted into a new file (mode 1: members without a password
// get default_password) that replaces the membership file only once it is
// complete. 1 done, 0 failed (the old file stays).
int rewrite_membership_file(list_definition* list, int mode, const char* default_password);

// The daily run: for each list, members whose AUTOEXPIRATION has passed are
// deleted (and told, with AUTOEXP.TOL or AUTOEXPM.TOL in the base
// directory), vacations that ended become active again, bounce counters are
// reset as VERP_FLAGS asks, and the file is compacted. Always 1.
int expire_list_members();
