// The mailbox manager: opens a local user's mailbox for the core and for
// loaded modules, holds its lock file, registers the folder formats, lists
// every folder of every location, counts references and, with lingering on,
// keeps closed mailboxes in an idle cache that a reaper thread empties.
//
// Locking: one global lock guards the open list and the idle cache and is
// held only for their bookkeeping; the slow part of an open (format
// registration, folder listing) runs under the mailbox's own open state, so
// one user's slow open never holds up another user's. A second opener of the
// same mailbox waits for the first open to finish.
#pragma once

#include <cstdint>

#include "mailcore/store/mailbox/mailbox_record.h"
#include "sdk/tolvane_module.h"

// open_mailbox flags.
constexpr int32_t OPEN_MAILBOX_REFUSE_OPEN = 0x01;
constexpr int32_t OPEN_MAILBOX_SANITIZE_NAMES = 0x02;

// mailbox_add_location flags.
constexpr int32_t ADD_LOCATION_NO_FOLDERS = 0x01;
constexpr int32_t ADD_LOCATION_RECORD_ONLY = 0x02;
constexpr int32_t ADD_LOCATION_ID_NOT_KEPT = 0x08;

// Seconds between two passes of the reaper.
constexpr int MAILBOX_REAPER_PERIOD = 15;

// Services 121 to 125, 128, 151, 154 and 155 of the services table.
mailbox_record* SERVICE_CALL open_mailbox(const char* user, const char* ignored, int32_t flags);
void SERVICE_CALL close_mailbox(mailbox_record* mailbox, int32_t discard);
// Fills the new-mail folder's summary list from every module that supplies
// new mail; a file already listed is not listed twice. 0.
int32_t SERVICE_CALL refresh_new_mail(mailbox_record* mailbox, int32_t mode, int32_t limit);
int32_t SERVICE_CALL mailbox_add_location(mailbox_record* mailbox, const char* directory, const char* name,
                                          int32_t flags);
int32_t SERVICE_CALL mailbox_remove_location(mailbox_record* mailbox, int32_t index);
int32_t SERVICE_CALL mailbox_get_location_id(mailbox_record* mailbox, int32_t index, char* out);
int32_t SERVICE_CALL get_use_count(mailbox_record* mailbox, folder_record* folder);
int32_t SERVICE_CALL lock_mailbox(mailbox_record* mailbox);
int32_t SERVICE_CALL unlock_mailbox(mailbox_record* mailbox);

location_record* mailbox_location(mailbox_record* mailbox, int index);
// Index 0..9 of the location with that id (ignoring case), -1 when none.
int find_location_by_id(mailbox_record* mailbox, const char* id);
int location_share_instance(mailbox_record* mailbox, int slot, int to_index, int from_index);
// Returns the previous slot.
int set_location_control_module(mailbox_record* mailbox, int index, int slot);
char* mailbox_file_path(mailbox_record* mailbox, char* out, size_t size, const char* name);

// Mode 0: timeout into *value, lingering off; mode 1: timeout from *value,
// lingering on; other modes only report the timeout. Previous lingering flag.
int mailbox_cache_setting(int mode, int32_t* value);

// Starts the reaper thread once; 1.
int start_mailbox_reaper();
// Closes every idle and every open mailbox and stops the reaper; 1.
int close_all_mailboxes();
// One pass of the reaper at the given time (seconds): closes every idle
// mailbox idle for longer than the timeout. The number closed.
int reap_idle_mailboxes(int32_t now);

// '/' becomes '|', '&' becomes '+', in place.
char* sanitize_folder_name(char* name);

// Mailboxes in the open list and in the idle cache (for tests and statistics).
int open_mailbox_count();
int idle_mailbox_count();
