// Joining and leaving a list, and a member's own options: what the mail
// robot's commands and the filtering rules' list actions change in a
// membership file. Each takes the list's lock for 3 seconds.
#pragma once

#include <cstdint>

#include "mailcore/store/lists/list_records.h"

// error_out holds 128 bytes. The name may carry ":" and a password (the part
// after the colon, leading blanks skipped, up to 47 characters, becomes the
// member's password; the name keeps 79). The member starts active, with the
// list's digest default; the welcome file is mailed unless quiet. 0 added,
// -1 with the error text.
int32_t subscribe_address(const char* address, const char* name, list_definition* list, char* error_out,
                          int32_t quiet);
int32_t subscribe_address_no_name(const char* address, list_definition* list, char* error_out, int32_t quiet);
// Marks the member deleted and mails the farewell file unless quiet. 0, or
// -1 with "Not a current subscriber." or the lock or file error.
int32_t unsubscribe_address(const char* address, list_definition* list, char* error_out, int32_t quiet);

// One option word, recognised as a prefix in any case: DIGEST, NODIGEST,
// MAIL, NOMAIL, REPRO, NOREPRO, VACATION days. The text of the outcome goes
// to message_out (128 bytes); 1 updated, 0 refused or failed.
int32_t set_subscription_options(list_definition* list, const char* address, const char* option, char* message_out);

// "Active, normal subscription" and the other texts of a member's status
// (out: 128 bytes); a vacation carries its until date.
char* member_status_text(char* out, const member_record* member);
