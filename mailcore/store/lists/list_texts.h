// The list's own names in the mail it sends: its address and the From text
// of messages that come from the list rather than from a poster.
#pragma once

#include <string>

#include "mailcore/store/lists/list_records.h"

// "name@host" with the server's host name.
std::string list_address_text(const list_definition& list);
// The address mail to the list is sent to: TITLE when TITLE_IS_ADDRESS is
// on, else list_address_text.
std::string list_posting_address(const list_definition& list);
// TITLE when TITLE_IS_ADDRESS is on, "\"TITLE\" <name@host>" when the list has
// a TITLE, else "name@host".
std::string list_from_text(const list_definition& list);
