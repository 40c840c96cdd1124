// Between a message_summary and its stored form, the IMESSAGE record of a
// version-2 index, and the ids those records carry.
#pragma once

#include <cstdint>

#include "mailcore/store/formats/format_module.h"

// Minutes since 1990 on a calendar of 372-day years and 31-day months, so
// that records sort by date with a plain integer compare. 0 for no date.
int32_t v2_sortable_minutes(const zoned_date& written);

// Fills every field of the record from the summary as an append stores it:
// flags (without the never-stored bit), id, From (29), Subject (35), the
// written date as "%d %s %d %d:%02d", zone in minutes (1 for UTC, 0 without a
// date), colour, sortable minutes, size, offset and record number; byte 109
// carries bits 16 to 23 of the second flag word.
void v2_build_index_record(const message_summary* summary, IMESSAGE* out);

// The summary a record stands for (record number and offset included); the
// folder pointer is left null.
void v2_record_to_summary(const IMESSAGE* record, message_summary* out);

// A new id for an appended message: "W", seven characters from A-Z0-9 and
// ".CNF" (13 characters and the NUL).
void v2_make_append_id(char out[14]);

// The id of a message copied from another folder: its own id with the first
// character replaced from "STUVWXYZ0123456789", so copy and source differ.
void v2_make_copy_id(char id[14]);

// Alphabet of every generated id.
extern const char kV2IdAlphabet[37];
