// What the mailbox manager's files share.
#pragma once

#include "mailcore/store/formats/format_module.h"
#include "mailcore/store/mailbox/mailbox_record.h"

// Serialises registration into the format table and its discarding.
void lock_format_registry();
void unlock_format_registry();

// The registration function of a built-in slot, null for an empty one.
format_module_register builtin_registration(int slot);

// "%04X%d:%.16s" of a random number, the running id number and the text.
void make_location_id(char* out, size_t size, const char* text);

// A zeroed location record with name and directory, or null.
location_record* new_location(const char* directory, const char* name, uint32_t flags);

// Lists the folders of every registered module at the location into the
// mailbox's folder list (flag 0x02 of open_mailbox sanitises their names).
void list_location_folders(mailbox_record* mailbox, int index, int open_flags, alloc_id id);

// Releases the location's module instances that no other location shares.
void release_location_instances(mailbox_record* mailbox, int index);

constexpr const char* kStateSection = "Mailbox_IDs";
