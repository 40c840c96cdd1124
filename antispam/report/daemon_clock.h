// The local date and time that the log, the statistics and the schedule
// read. Reports and schedules compare and add whole days and hours, so they
// take the time as a plain local calendar value.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace skorvel {

// Now, local time.
SYSTEMTIME LocalNow();

// A program that must replay a day (a test, a benchmark) sets its own clock;
// nullptr returns to the system's.
using TClockSource = SYSTEMTIME (*)();
void SetClockSource(TClockSource source);

// Local calendar arithmetic in whole milliseconds since 1601.
int64_t ToMillis(const SYSTEMTIME& t);
SYSTEMTIME FromMillis(int64_t millis);
constexpr int64_t kMillisPerHour = 3600LL * 1000;
constexpr int64_t kMillisPerDay = 24 * kMillisPerHour;

// The date-time text of the statistics and flag files: "yyyy-mm-dd hh:nn:ss".
std::string DateTimeText(const SYSTEMTIME& t);
// Reads that text back; false for anything else.
bool ParseDateTimeText(const std::string& text, SYSTEMTIME& out);

}  // namespace skorvel
