/*
 * Reads the current time into byte-sized date fields, turns such dates into 12-digit text and
 * back, and moves them by a number of seconds. The year byte counts from 1900, and two-digit years
 * below 80 are taken as 20xx, so 24 is stored as 124. Arithmetic goes through a count of seconds
 * since 1970 and back to fields, with no time zone conversion. The clock can be replaced at run
 * time through an atomic pointer.
 */
#include "mailcore/engine/queue/packed_date.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<packed_date_source> date_source{nullptr};

// A module clock that answers month 0, day 0, hour 24 or minute 60 is as
// broken as one that answers month 13: the local clock is used instead.
bool plausible(const packed_date& d) {
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour <= 23 && d.minute <= 59;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the year before, which puts the leap day at
    // the year's end. 1970-01-01 becomes year 1969, day 306, and the last line brings that to 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing: for day 0, doe is 135080, and (135080 - 92 + 3) /
    // 365 gives year 369 of its era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

int two_digits(const char* p) {
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

}  // namespace

void set_packed_date_source(packed_date_source source) { date_source.store(source); }

int get_packed_date(packed_date* out) {
    std::memset(out, 0, sizeof *out);
    if (packed_date_source source = date_source.load()) {
        int answer = source(out);
        if (answer > 0 && plausible(*out)) {
            if (out->year < 80) out->year = static_cast<uint8_t>(out->year + 100);
            return answer;
        }
        // A refused answer may already have filled some fields.
        std::memset(out, 0, sizeof *out);
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    out->year = static_cast<uint8_t>(now.wYear % 100);
    if (out->year < 80) out->year = static_cast<uint8_t>(out->year + 100);
    out->month = static_cast<uint8_t>(now.wMonth);
    out->day = static_cast<uint8_t>(now.wDay);
    out->hour = static_cast<uint8_t>(now.wHour);
    out->minute = static_cast<uint8_t>(now.wMinute);
    out->second = static_cast<uint8_t>(now.wSecond);
    out->weekday = static_cast<uint8_t>(now.wDayOfWeek);
    return 1;
}

int compare_packed_dates(const packed_date* a, const packed_date* b) {
    // Bytes compare unsigned, so year 124 sorts after 99; nothing past the sixth byte counts.
    return std::memcmp(a, b, 6);
}

packed_date default_packed_date() {
    packed_date d{};
    d.year = 90;
    d.month = 1;
    d.day = 1;
    return d;
}

char* write_packed_date_text(char* out, const packed_date* date) {
    if (date) {
        char text[64];
        int n = std::snprintf(text, sizeof text, "%.2d%.2d%.2d%.2d%.2d%.2d",
                              date->year % 100, date->month, date->day, date->hour,
                              date->minute, date->second);
        // A field of 100 or more makes the text longer than 12 digits; the default date is then
        // written, as for null.
        if (n == 12) {
            std::memcpy(out, text, 13);
            return out;
        }
    }
    std::memcpy(out, "900101000000", 13);
    return out;
}

int parse_packed_date_text(const char* text, packed_date* date) {
    int fields[6];
    for (int i = 0; i < 6; ++i) {
        // The date stays untouched until all six pairs have proved to be digits.
        if (!text[2 * i] || (fields[i] = two_digits(text + 2 * i)) < 0) return 0;
    }
    date->year = static_cast<uint8_t>(fields[0]);
    date->month = static_cast<uint8_t>(fields[1]);
    date->day = static_cast<uint8_t>(fields[2]);
    date->hour = static_cast<uint8_t>(fields[3]);
    date->minute = static_cast<uint8_t>(fields[4]);
    date->second = static_cast<uint8_t>(fields[5]);
    // With day 0 the year stays as read, so twelve zeros give year 0, not 100.
    if (date->day != 0 && date->year < 80) date->year = static_cast<uint8_t>(date->year + 100);
    return 1;
}

int add_seconds_to_packed_date(packed_date* date, int32_t seconds) {
    if (date->month < 1 || date->month > 12) return 0;
    const int64_t year = 1900 + date->year;
    // Counting from the first of the month lets a day past its end carry over: 31 April counts as
    // 1 May.
    int64_t t = days_from_civil(year, date->month, 1) * 86400 +
                (static_cast<int64_t>(date->day) - 1) * 86400 + date->hour * 3600 +
                date->minute * 60 + date->second;
    // The calendar time of the run-time library starts in 1970.
    if (t < 0) return 0;
    t += seconds;
    if (t < 0) return 0;
    int64_t days = t / 86400, rest = t % 86400, y;
    unsigned m, d;
    civil_from_days(days, &y, &m, &d);
    // The year byte ends at 2155; the date is still unchanged here.
    if (y - 1900 > 255) return 0;
    date->year = static_cast<uint8_t>(y - 1900);
    date->month = static_cast<uint8_t>(m);
    date->day = static_cast<uint8_t>(d);
    date->hour = static_cast<uint8_t>(rest / 3600);
    date->minute = static_cast<uint8_t>(rest / 60 % 60);
    date->second = static_cast<uint8_t>(rest % 60);
    date->weekday = static_cast<uint8_t>((days + 4) % 7);  // 1 January 1970 was a Thursday
    return 1;
}
