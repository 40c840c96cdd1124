/*
 * Turns free-form date texts into packed dates and back, and moves and compares those dates.
 * parse_rfc822_date splits the text into fields and recognises each by its shape, not its place,
 * so differently ordered dates go through the same loop. The zone it stores, turned into minutes,
 * is what packed_date_to_local adds together with the local offset. A year byte may be 5 or 105
 * for 2005, and the functions that take one treat both alike.
 */
#include "mailcore/store/headers/rfc822_date.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const kMonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdayAbbreviations[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {

constexpr int kMaxFields = 10;
constexpr const char* kSeparators = ", \r\n\t";

struct named_zone {
    const char* name;
    int minutes;  // as a numeric zone of that offset would give: -0500 is +300
};
const named_zone kNamedZones[] = {{"EST", 300}, {"EDT", 240}, {"CST", 360}, {"CDT", 300},
                                  {"MST", 420}, {"MDT", 360}, {"PST", 480}, {"PDT", 420}};

int full_year(int year_byte) { return year_byte < 80 ? 2000 + year_byte : 1900 + year_byte; }

void apply_time(const char* field, packed_date* date) {
    int hour = 0, minute = 0, second = 0;
    int parts = sscanf(field, "%d:%d:%d", &hour, &minute, &second);
    if (parts < 1) return;
    date->hour = static_cast<uint8_t>(hour);
    date->minute = static_cast<uint8_t>(parts >= 2 ? minute : 0);
    date->second = static_cast<uint8_t>(parts >= 3 ? second : 0);
}

}  // namespace

int weekday_of(int year_byte, int month, int day) {
    if (month < 1 || month > 12) return 0;
    // January and February count in the year before, so a leap day falls at that year's end. For 3
    // February 1998 the year becomes 1997: 1997 + 499 - 19 + 4 + 3 + 3 is 2487, and 2487 % 7 is 2,
    // Tuesday.
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int year = full_year(year_byte);
    if (month < 3) --year;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

int32_t parse_rfc822_date(char* text, zoned_date* out, int flags) {
    zoned_date date{};
    date.date.weekday = 255;
    if (out) *out = zoned_date{};
    if (!text) return 0;

    char copy[256];
    // Splitting writes nulls over the separators, so it works on a copy; text past 255 characters
    // and fields past the tenth are ignored.
    lstrcpynA(copy, text, sizeof copy);
    char* fields[kMaxFields];
    int count = 0;
    for (char* at = copy; *at && count < kMaxFields;) {
        at += strspn(at, kSeparators);
        if (!*at) break;
        fields[count++] = at;
        at += strcspn(at, kSeparators);
        if (*at) *at++ = '\0';
    }
    if (count == 0) return 0;

    bool have_day = false, have_year = false, have_weekday = false;
    int numeric_zone_minutes = 0;
    for (int i = 0; i < count; ++i) {
        const char* field = fields[i];
        if (strchr(field, ':')) {
            apply_time(field, &date.date);
            continue;
        }
        bool matched = false;
        // Three letters decide, so "February" and "Feb" match alike.
        for (int m = 0; m < 12 && !matched; ++m)
            if (_strnicmp(field, kMonthAbbreviations[m], 3) == 0) {
                date.date.month = static_cast<uint8_t>(m + 1);
                matched = true;
            }
        if (matched) continue;
        if (isdigit(static_cast<unsigned char>(field[0]))) {
            int digits = 0;
            while (digits < 5 && isdigit(static_cast<unsigned char>(field[digits]))) ++digits;
            int value = atoi(field);
            // Only the first four digits count, and just the last two of them are kept: 1998 gives
            // 98, and 2005 gives 5, which becomes 105 after the loop.
            if (digits >= 4) {
                char four[5];
                memcpy(four, field, 4);
                four[4] = '\0';
                date.date.year = static_cast<uint8_t>(atoi(four) % 100);
                have_year = true;
            } else if (digits <= 2) {
                // The first number from 1 to 31 is the day and another short number is the year,
                // so "3 Feb 98" and "98 Feb 3" both give day 3 and year 98.
                if (value >= 1 && value <= 31 && !have_day) {
                    date.date.day = static_cast<uint8_t>(value);
                    have_day = true;
                } else if (!have_year) {
                    date.date.year = static_cast<uint8_t>(value);
                    have_year = true;
                }
            }
            continue;
        }
        if ((field[0] == '+' || field[0] == '-') && isdigit(static_cast<unsigned char>(field[1]))) {
            int value = atoi(field + 1);
            if (value <= 1400) {
                int minutes = (value / 100) * 60 + value % 100;
                // The stored sign is the one to add to reach UTC: -0500 gives 300 minutes and zone
                // 10, +0200 gives -120 minutes and zone -4.
                if (field[0] == '+') minutes = -minutes;
                numeric_zone_minutes = minutes;
                date.zone = static_cast<int8_t>(minutes / 30);
            }
            continue;
        }
        // A zone in parentheses, as in "-0500 (EST)", starts with the bracket and so matches no
        // name here.
        for (const named_zone& zone : kNamedZones)
            if (_strnicmp(field, zone.name, 3) == 0) {
                date.zone = static_cast<int8_t>(zone.minutes / 30);
                matched = true;
            }
        if (matched) continue;
        for (int d = 0; d < 7; ++d)
            if (_strnicmp(field, kWeekdayAbbreviations[d], 3) == 0) {
                date.date.weekday = static_cast<uint8_t>(d);
                have_weekday = true;
            }
    }
    // From here on the year byte grows with time, 98 for 1998 and 105 for 2005; a missing year
    // counts as 2000.
    if (date.date.year < 80) date.date.year = static_cast<uint8_t>(date.date.year + 100);
    if (!have_weekday) date.date.weekday = static_cast<uint8_t>(weekday_of(date.date.year, date.date.month, date.date.day));
    if (out) *out = date;

    if (flags & RFC822_REWRITE_SHORT) {
        const char* month = date.date.month >= 1 && date.date.month <= 12 ? kMonthAbbreviations[date.date.month - 1] : "";
        snprintf(text, 16, "%2d %s %02d %2d:%02d", date.date.day, month, date.date.year % 100, date.date.hour,
                 date.date.minute);
    }
    // Each month counts as 31 days (44640 minutes) and a year as 12 of them, so the values serve
    // for ordering and are not elapsed minutes. The constant subtracted is 90 such years: 3 Feb
    // 1998 10:11 -0500 gives 8 * 535680 + 2 * 44640 + 3 * 1440 + 611 + 300 = 4379951.
    if (flags & RFC822_SORTABLE_MINUTES)
        return static_cast<int32_t>(date.date.year) * 535680 + date.date.month * 44640 + date.date.day * 1440 +
               date.date.hour * 60 + date.date.minute + numeric_zone_minutes - 48211200;
    return 1;
}

// Windows gives the bias as minutes to add to local time to reach UTC, so the sign is turned: a
// bias of 300 with a daylight bias of -60 returns -240.
int32_t local_zone_offset_minutes() {
    static const int32_t offset = [] {
        TIME_ZONE_INFORMATION zone;
        switch (GetTimeZoneInformation(&zone)) {
        case TIME_ZONE_ID_DAYLIGHT: return -(zone.Bias + zone.DaylightBias);
        case TIME_ZONE_ID_STANDARD: return -(zone.Bias + zone.StandardBias);
        case TIME_ZONE_ID_INVALID: return 0L;
        default: return -zone.Bias;
        }
    }();
    return offset;
}

int packed_date_to_local(zoned_date* date, int32_t zone_minutes) {
    if (!date) return 0;
    packed_date moved = date->date;
    if (moved.year < 80) moved.year = static_cast<uint8_t>(moved.year + 100);
    // Working on a copy leaves the caller's date as it was when this fails. With zone_minutes 300
    // and a local offset of -240, 10:11 moves to 11:11.
    if (!add_seconds_to_packed_date(&moved, (zone_minutes + local_zone_offset_minutes()) * 60)) return 0;
    date->date = moved;
    return 1;
}

int compare_message_dates(const packed_date* date, const packed_date* other) {
    packed_date now;
    if (!other) {
        get_packed_date(&now);
        other = &now;
    }
    // The loop relies on the six bytes from year to second lying one after the other in
    // packed_date, the most significant first. date itself must not be null.
    const uint8_t* a = &date->year;
    const uint8_t* b = &other->year;
    for (int i = 0; i < 6; ++i) {
        int x = a[i], y = b[i];
        if (i == 0) {
            if (x < 80) x += 100;
            if (y < 80) y += 100;
        }
        if (x != y) return x - y;
    }
    return 0;
}

const char* rfc822_date_text(const packed_date* date) {
    static thread_local char text[40];
    packed_date now;
    if (!date) {
        get_packed_date(&now);
        date = &now;
    }
    int weekday = date->weekday <= 6 ? date->weekday : weekday_of(date->year, date->month, date->day);
    // A month outside 1 to 12 prints as Jan, which keeps the index inside the table.
    int month = date->month >= 1 && date->month <= 12 ? date->month - 1 : 0;
    int year = date->year % 100 < 80 ? 2000 + date->year % 100 : 1900 + date->year % 100;
    snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d", kWeekdayAbbreviations[weekday], date->day,
             kMonthAbbreviations[month], year, date->hour, date->minute, date->second);
    return text;
}
