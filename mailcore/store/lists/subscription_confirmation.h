// Subscription by confirmation: a request mails the address a random id and
// keeps the request in "<id>.SUB" in the SCRATCH directory; the reply that
// carries the id back from the same address makes the member.
#pragma once

#include <cstdint>

#include "mailcore/store/lists/list_records.h"

// Ids are 64 random bits from the system's source, written as 16 hex digits.
constexpr int kConfirmationIdLength = 16;

// 1 when the text is exactly an id: 16 hexadecimal digits, nothing else.
int is_confirmation_id(const char* text);
// The id between the first pair of "#" in a Subject line ("... ID #id#"),
// into id_out (17 bytes). 1 only when it is exactly an id.
int confirmation_id_from_subject(const char* subject, char* id_out);

// Mails the confirmation request for the address (a password, when given, is
// kept for the new member). 1 sent; 0 the template could not be expanded;
// -1 no SCRATCH directory or the list could not be locked; -2 an empty or
// malformed address; -3 no free id or the message could not be sent; -255
// the address is barred from the list.
int32_t begin_subscription_confirmation(list_definition* list, const char* address, const char* name,
                                        const char* password);

// Completes the request of that id, but only for a reply from the address
// that was asked (reply_address, ignoring case). 1 subscribed; 0 already a
// member; -1 no such request, a malformed id, another address, or a barred
// address; -2 unknown list or the membership could not be written (the
// request is then kept). list_out and member_out, when given, get the list
// and the new member.
int32_t complete_subscription_confirmation(list_definition* list_out, member_record* member_out, const char* id,
                                           const char* reply_address);
