// Copying one list's membership into a new list's file, as the list
// manager's copy asks: whole, or member by member through a filter.
#pragma once

#include <cstdint>

#include "mailcore/store/lists/list_records.h"

struct membership_copy_filter {
    bool active_only = false;    // only members with status A or V...
    bool also_nomail = false;    // ...and N
    bool reset_dates = false;    // subscription date now
    bool reset_postings = false; // no last posting, no postings counted
    const char* password = nullptr;  // every member's password, when given
};

// With the source list's lock held by the caller: writes the target's
// membership file (replacing it only once complete, readable only by the
// core's account and the administrators). Without a filter the source file
// is copied as it stands; with one the target gets its own header line, the
// comment lines, and the members the filter keeps (deleted members and
// lines that are no member never). 1 done, 0 when the source cannot be read
// or the target cannot be written.
int copy_membership_file(const list_definition* source, const list_definition* target,
                         const membership_copy_filter* filter);
