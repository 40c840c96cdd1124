/*
 * Turns calendar dates and times into second counts by plain arithmetic, with no time zone or
 * daylight saving correction. The clock reader and the parser of due times both finish in the same
 * conversion, so their results can be compared directly. The conversion trusts its input, which is
 * why the parser checks ranges first.
 */
#include "mailcore/store/robot/robot_time.h"

#include <windows.h>

#include <cctype>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, int m, int d) {
    // The year is counted from March, which puts the leap day at its end: January 1970 becomes
    // month 10 of 1969, giving day 719468 of the count, and the final subtraction makes that 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Exactly two digits, then the separator (or the end when separator is 0).
bool two_digits(const char*& p, int* out, char separator) {
    if (!std::isdigit(static_cast<unsigned char>(p[0])) || !std::isdigit(static_cast<unsigned char>(p[1]))) return false;
    *out = (p[0] - '0') * 10 + (p[1] - '0');
    p += 2;
    if (*p != separator) return false;
    if (separator) ++p;
    return true;
}

}  // namespace

int64_t local_calendar_seconds(int year, int month, int day, int hour, int minute, int second) {
    return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

int64_t robot_local_seconds() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return local_calendar_seconds(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

int parse_robot_due_time(const char* date, const char* time, robot_due_time* out) {
    if (!date || !time || !out) return 0;
    int yy, mm, dd, hh, mi;
    const char* p = date;
    if (!two_digits(p, &yy, '-') || !two_digits(p, &mm, '-') || !two_digits(p, &dd, 0)) return 0;
    p = time;
    if (!two_digits(p, &hh, ':') || !two_digits(p, &mi, 0)) return 0;
    int year = yy < 80 ? 2000 + yy : 1900 + yy;
    // The month is tested before days_in_month uses it as an index. "00-02-29" passes because 2000
    // is a leap year.
    if (mm < 1 || mm > 12 || dd < 1 || dd > days_in_month(year, mm) || hh > 23 || mi > 59) return 0;
    *out = {year, mm, dd, hh, mi, local_calendar_seconds(year, mm, dd, hh, mi, 0)};
    return 1;
}
