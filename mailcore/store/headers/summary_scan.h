// Filling a message_summary from a message's header (and, for a plain
// message, a look at the start of its body for legacy enclosures).
#pragma once

#include "mailcore/store/formats/format_module.h"
#include "mailcore/store/messages/msgfile.h"

// Reads from the handle's current position. Non-zero (the first character of
// the From text) when the summary was filled; 0 for a message in the legacy
// format, which leaves the summary untouched.
int scan_message_summary(msgfile_handle handle, message_summary* summary);

// True for the legacy format: first byte 0x03, or a first line starting with
// "SMF-71" (any case).
bool is_legacy_message_line(const char* first_line);
