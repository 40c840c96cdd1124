/*
 * Supplies the local time, from a replaceable source or the system, and converts calendar values
 * to milliseconds or text and back. Date sums go through the count: a caller adds to the result of
 * ToMillis, and FromMillis carries over month ends and fills in the weekday.
 */
#include "antispam/report/daemon_clock.h"

#include <atomic>
#include <cstdio>

namespace skorvel {

namespace {

std::atomic<TClockSource> clock_source{nullptr};

}  // namespace

SYSTEMTIME LocalNow() {
    // Loaded once into a local, so a reset from another thread cannot turn the tested pointer into
    // null before the call.
    if (TClockSource source = clock_source.load()) return source();
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
}

void SetClockSource(TClockSource source) { clock_source.store(source); }

int64_t ToMillis(const SYSTEMTIME& t) {
    FILETIME ft;
    if (!SystemTimeToFileTime(&t, &ft)) return 0;
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    // FILETIME counts steps of 100 ns, 10000 to the millisecond.
    return static_cast<int64_t>(v.QuadPart / 10000);
}

SYSTEMTIME FromMillis(int64_t millis) {
    ULARGE_INTEGER v;
    v.QuadPart = static_cast<uint64_t>(millis < 0 ? 0 : millis) * 10000;
    FILETIME ft{v.LowPart, v.HighPart};
    SYSTEMTIME t{};
    FileTimeToSystemTime(&ft, &t);
    return t;
}

std::string DateTimeText(const SYSTEMTIME& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

bool ParseDateTimeText(const std::string& text, SYSTEMTIME& out) {
    unsigned y, mo, d, h, mi, s;
    char tail;
    // The final %c catches trailing text: one character after the seconds makes the count 7, and
    // the text is refused.
    if (std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    FILETIME probe;
    if (!SystemTimeToFileTime(&t, &probe)) return false;  // 30 February and the like
    out = FromMillis(ToMillis(t));                        // fills the weekday
    return true;
}

}  // namespace skorvel
