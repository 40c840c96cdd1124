#include "mailcore/engine/dates/packed_date.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace {
std::atomic<packed_date_clock> g_directory_clock{nullptr};
}  // namespace

void set_directory_clock(packed_date_clock clock) { g_directory_clock = clock; }

int get_packed_date(packed_date* out) {
    memset(out, 0, sizeof *out);
    int answer = 0;
    if (packed_date_clock clock = g_directory_clock) {
        answer = clock(out);
        if (answer <= 0 || out->month > 12 || out->day >= 32 || out->hour > 24 || out->minute > 60) answer = 0;
    }
    if (answer <= 0) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        out->year = static_cast<uint8_t>(now.wYear % 100);
        out->month = static_cast<uint8_t>(now.wMonth);
        out->day = static_cast<uint8_t>(now.wDay);
        out->hour = static_cast<uint8_t>(now.wHour);
        out->minute = static_cast<uint8_t>(now.wMinute);
        out->second = static_cast<uint8_t>(now.wSecond);
        out->weekday = static_cast<uint8_t>(now.wDayOfWeek);
        answer = 1;
    }
    if (out->year < 80) out->year = static_cast<uint8_t>(out->year + 100);
    return answer;
}

unsigned packed_year(uint8_t year_byte) { return year_byte < 80 ? 2000u + year_byte : 1900u + year_byte; }

time_t packed_date_to_time(const packed_date* date) {
    struct tm parts = {};
    parts.tm_year = date->year < 80 ? date->year + 100 : date->year;
    parts.tm_mon = date->month - 1;
    parts.tm_mday = date->day;
    parts.tm_hour = date->hour;
    parts.tm_min = date->minute;
    parts.tm_sec = date->second;
    parts.tm_isdst = 0;
    return mktime(&parts);
}
