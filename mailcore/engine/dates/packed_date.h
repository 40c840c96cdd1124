// The core's 7-byte date, used in queue files, records and the services
// table, and the clock that fills it.
#pragma once

#include <cstdint>
#include <ctime>

#include "sdk/tolvane_module.h"

// packed_date itself is part of the interface for loaded code.

// Fills the current date and time. The clock is the local one unless a
// source has been installed (the directory-service module offers its own;
// the tests a fixed one). A year byte below 80 gets 100 added. Returns the
// source's positive answer, or 1 for the local time.
int get_packed_date(packed_date* out);

// A source answers like get_packed_date; an answer that is not positive or
// carries an impossible month, day, hour or minute (month outside 1-12, day
// outside 1-31, hour above 23, minute above 59) falls back to the local
// clock. Null restores the local clock.
typedef int (*packed_date_source)(packed_date* out);
void set_packed_date_source(packed_date_source source);

// The calendar year of a year byte: 2000 + byte below 80, else 1900 + byte.
unsigned packed_year(uint8_t year_byte);

// Calendar seconds of the date read as local time without any daylight-
// saving shift; -1 when it cannot be converted.
time_t packed_date_to_time(const packed_date* date);

// Unsigned byte compare of year to second: <0, 0, >0.
int compare_packed_dates(const packed_date* a, const packed_date* b);

// Writes exactly 12 digits and a terminator into out (13 bytes). A null date
// or one whose fields do not fit two digits each gives 1 January 1990.
char* write_packed_date_text(char* out, const packed_date* date);

// Reads six pairs of digits into year..second (the weekday is left alone).
// Years below 80 are the 2000s unless the day is zero. Returns 1, or 0 when
// the text does not start with 12 digits (the date is then unchanged).
int parse_packed_date_text(const char* text, packed_date* date);

// Plain calendar arithmetic (no zone, no summer time); fills all 7 bytes.
// Returns 0 and leaves the date alone when it cannot be represented.
int add_seconds_to_packed_date(packed_date* date, int32_t seconds);

// The date written when a job has none: 1 January 1990, midnight.
packed_date default_packed_date();
