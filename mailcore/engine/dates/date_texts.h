// The date texts of the core: the "Date:" header line, the date of
// "Received:" lines, and short dates for lists and notices. Every routine
// writes at most size bytes, terminator included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mailcore/engine/dates/packed_date.h"

extern const char* const kDayNames[7];     // "Sun" ... "Sat"
extern const char* const kMonthNames[12];  // "Jan" ... "Dec"

// "%s, %u %s %u %02u:%02u:%02u" (with_weekday) or "%u %s %u %02u:%02u:%02u",
// then a blank and the time-zone text when that is not empty. Empty when the
// month is not 1-12 or the weekday not 0-6.
char* format_date_line(char* out, size_t size, const packed_date* date, bool with_weekday);

// "Date: " and the current date with weekday.
char* make_date_header(char* out, size_t size);
// The current date without weekday, for "Received:" lines.
char* make_received_date(char* out, size_t size);

enum short_date_flags {
    SHORT_DATE_MINUTES = 1,    // "%d %s %02d, %d:%02d"
    SHORT_DATE_NO_TIME = 2,    // "%d %s %02d"
    SHORT_DATE_FULL_YEAR = 4,  // four-digit year
};
// Without flags "%d %s %02d, %d:%02d:%02d". Empty unless the month is 1-12
// and the day 1-31. A null date means now.
char* format_packed_date_short(char* out, size_t size, const packed_date* date, int flags);

// The date text of the services table (64 bytes are enough): style 0 with
// the weekday, style 1 without, each followed by the time-zone text; any
// other style leaves out empty. A null date means now. A weekday byte of 0 is
// first worked out from the calendar date and written back into the date.
char* SERVICE_CALL format_packed_date(int32_t style, char* out, packed_date* date);
