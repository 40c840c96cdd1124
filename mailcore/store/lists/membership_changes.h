// Writing an administrator's member edits into a membership file that the
// mail road may have changed since they were read: each edit is applied to
// the member as the file holds it now, by the address it had when read, so
// members the robot added or removed meanwhile stay as the robot left them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mailcore/store/lists/list_records.h"

enum membership_operation : uint32_t {
    MEMBER_UNCHANGED = 0,
    MEMBER_CHANGED = 1,
    MEMBER_REMOVED = 2,
    MEMBER_NEW = 3,
};

struct membership_change {
    membership_operation operation;
    const char* original_address;  // the address as read (changed and removed members)
    const member_record* member;   // the member as it is to be
};

// Reads every member that is not deleted, in file order, into members (with
// their records' size set). With the list's lock held by the caller. 1, 0
// when the file cannot be opened (members then stays empty).
int load_membership(list_definition* list, std::vector<member_record>* members);

// With the list's lock held by the caller: the file is written anew with the
// changes applied and replaces the old one only once complete. A changed
// member replaces the line of its original address; a removed one is left
// out; a new one (subscribed today, with the list's default or a generated
// password when it has none) is appended unless the file has that address
// already. An edit whose member the file no longer holds is dropped. 1 done,
// 0 when the file could not be read or replaced (it then stays as it was).
int apply_membership_changes(list_definition* list, const std::vector<membership_change>& changes);
