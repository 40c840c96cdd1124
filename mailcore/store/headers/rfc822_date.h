// RFC 822 dates as the summaries, the folder indexes and the rest of the
// server read and write them. A zoned_date (see format_module.h) is a
// packed_date plus the signed number of half hours to add to reach UTC.
#pragma once

#include <cstdint>

#include "mailcore/store/formats/format_module.h"

// Flags of parse_rfc822_date.
constexpr int RFC822_SORTABLE_MINUTES = 0x01;
constexpr int RFC822_REWRITE_SHORT = 0x02;

// 0 when the text has no fields (date zeroed); else the sortable minutes with
// RFC822_SORTABLE_MINUTES, otherwise 1. RFC822_REWRITE_SHORT rewrites the
// text in place as "%2d %s %02d %2d:%02d"; the text must then hold at least
// 16 bytes.
int32_t parse_rfc822_date(char* text, zoned_date* out, int flags);

// Minutes to add to UTC to reach local time, read once per process.
int32_t local_zone_offset_minutes();

// Moves the date by zone_minutes plus the local zone offset (plain calendar
// arithmetic) and sets its weekday; 0 when the result cannot be represented.
int packed_date_to_local(zoned_date* date, int32_t zone_minutes);

// Compares year to second, years below 80 counting as the 2000s; a null
// other stands for now. Negative, 0 or positive.
int compare_message_dates(const packed_date* date, const packed_date* other);

// "Sun, 3 Feb 1998 10:11:00" of the date, or of now when null. The text lives
// in a per-thread buffer until the thread's next call.
const char* rfc822_date_text(const packed_date* date);

// Weekday (0 Sunday) of a year byte (years below 80 are the 2000s), month
// and day.
int weekday_of(int year_byte, int month, int day);

extern const char* const kMonthAbbreviations[12];
extern const char* const kWeekdayAbbreviations[7];
