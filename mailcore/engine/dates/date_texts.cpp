/*
 * Writes dates as text for mail headers and in a short form for display. format_date_line does the
 * work for the header forms and for format_packed_date, and adds the time zone; the short form
 * stands alone. Dates that fail the range checks give empty text, which keeps the name tables from
 * being read outside their bounds.
 */
#include "mailcore/engine/dates/date_texts.h"

#include <cstdio>
#include <cstring>

#include "mailcore/engine/dates/timezone.h"

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char* format_date_line(char* out, size_t size, const packed_date* date, bool with_weekday) {
    if (!out || size == 0) return out;
    out[0] = '\0';
    if (date->month < 1 || date->month > 12 || (with_weekday && date->weekday > 6)) return out;
    int length;
    if (with_weekday) {
        length = snprintf(out, size, "%s, %u %s %u %02u:%02u:%02u", kDayNames[date->weekday], date->day,
                          kMonthNames[date->month - 1], packed_year(date->year), date->hour, date->minute,
                          date->second);
    } else {
        length = snprintf(out, size, "%u %s %u %02u:%02u:%02u", date->day, kMonthNames[date->month - 1],
                          packed_year(date->year), date->hour, date->minute, date->second);
    }
    char zone[32];
    get_timezone_offset(zone, sizeof zone);
    // snprintf returns the length it wanted to write, so a cut text has length >= size; size -
    // length would then wrap round to a huge value.
    if (zone[0] && length > 0 && static_cast<size_t>(length) < size) {
        snprintf(out + length, size - length, " %s", zone);
    }
    return out;
}

char* make_date_header(char* out, size_t size) {
    if (!out || size == 0) return out;
    packed_date now;
    get_packed_date(&now);
    static const char kPrefix[] = "Date: ";
    // The prefix is 6 characters long, so at least 7 bytes are needed for it and the NUL.
    if (size <= sizeof kPrefix - 1) {
        out[0] = '\0';
        return out;
    }
    memcpy(out, kPrefix, sizeof kPrefix - 1);
    format_date_line(out + sizeof kPrefix - 1, size - (sizeof kPrefix - 1), &now, true);
    return out;
}

char* make_received_date(char* out, size_t size) {
    packed_date now;
    get_packed_date(&now);
    return format_date_line(out, size, &now, false);
}

char* format_packed_date_short(char* out, size_t size, const packed_date* date, int flags) {
    if (!out || size == 0) return out;
    out[0] = '\0';
    packed_date now;
    if (!date) {
        get_packed_date(&now);
        date = &now;
    }
    if (date->month < 1 || date->month > 12 || date->day < 1 || date->day > 31) return out;
    unsigned year = date->year % 100;
    // Only the last two digits decide the century: 24 becomes 2024 and 99 becomes 1999, so the
    // result lies between 1980 and 2079.
    if (flags & SHORT_DATE_FULL_YEAR) year = year < 80 ? 2000 + year : 1900 + year;
    const char* month = kMonthNames[date->month - 1];
    // Tested first, so it wins if SHORT_DATE_NO_TIME is set as well.
    if (flags & SHORT_DATE_MINUTES) {
        snprintf(out, size, "%d %s %02u, %d:%02d", date->day, month, year, date->hour, date->minute);
    } else if (flags & SHORT_DATE_NO_TIME) {
        snprintf(out, size, "%d %s %02u", date->day, month, year);
    } else {
        snprintf(out, size, "%d %s %02u, %d:%02d:%02d", date->day, month, year, date->hour, date->minute,
                 date->second);
    }
    return out;
}

namespace {

// Sunday 0; the Gregorian calendar.
uint8_t weekday_of(unsigned year, unsigned month, unsigned day) {
    static const unsigned kMonthOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, which puts the leap day at the end of the
    // year. 1 March 2024 gives 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, a Friday.
    if (month < 3) year -= 1;
    return static_cast<uint8_t>((year + year / 4 - year / 100 + year / 400 + kMonthOffsets[month - 1] + day) % 7);
}

}  // namespace

char* SERVICE_CALL format_packed_date(int32_t style, char* out, packed_date* date) {
    if (!out) return out;
    out[0] = '\0';
    if (style != 0 && style != 1) return out;
    packed_date now;
    if (!date) {
        get_packed_date(&now);
        date = &now;
    }
    // A weekday of 0 may be Sunday or simply not set, so it is worked out; a real Sunday comes out
    // as 0 again. The result is stored in the caller's date.
    if (date->weekday == 0 && date->month >= 1 && date->month <= 12) {
        date->weekday = weekday_of(packed_year(date->year), date->month, date->day);
    }
    // No size is passed in, so out must hold 64 bytes. Style 0 includes the weekday, style 1
    // leaves it out.
    return format_date_line(out, 64, date, style == 0);
}
