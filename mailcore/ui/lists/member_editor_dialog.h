// The member editor ("MEMBERSE"): one member's name, password, address,
// comment, status with the end of a vacation, digest and own-posts options,
// and its posting figures.
#pragma once

#include "mailcore/store/lists/list_records.h"

// Reads "YYMMDD" into the date (a year below 80 is one of the 2000s): 1, or
// 0 with the date cleared when the text has fewer than six characters.
int parse_yymmdd(packed_date* out, const char* text);

// true after OK with the member changed; false (member unchanged) after
// Cancel.
bool edit_member(member_record* member);
