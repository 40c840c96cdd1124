/*
 * Connects an installable clock to the date source hook, and turns packed dates into calendar
 * years and C library seconds.
 */
#include "mailcore/engine/dates/packed_date.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace {
std::atomic<packed_date_clock> g_directory_clock{nullptr};

int ask_directory_clock(packed_date* out) {
    // Reads the atomic once, so the pointer tested is the pointer called even when another thread
    // swaps it.
    packed_date_clock clock = g_directory_clock;
    return clock ? clock(out) : 0;
}

}  // namespace

void set_directory_clock(packed_date_clock clock) {
    g_directory_clock = clock;
    set_packed_date_source(clock ? ask_directory_clock : nullptr);
}

unsigned packed_year(uint8_t year_byte) { return year_byte < 80 ? 2000u + year_byte : 1900u + year_byte; }

time_t packed_date_to_time(const packed_date* date) {
    struct tm parts = {};
    // tm_year counts from 1900: byte 24 becomes 124 (2024), byte 99 stays 99 (1999).
    parts.tm_year = date->year < 80 ? date->year + 100 : date->year;
    parts.tm_mon = date->month - 1;
    parts.tm_mday = date->day;
    parts.tm_hour = date->hour;
    parts.tm_min = date->minute;
    parts.tm_sec = date->second;
    parts.tm_isdst = 0;
    return mktime(&parts);
}
