// Calendar seconds to local broken-down time, safely from any thread.
#pragma once

#include <cstdint>
#include <ctime>

// Fills *out and returns 1, or returns 0 when the seconds lie outside what
// the C library converts (before 1970 or after the year 3000; before 2038
// where time_t is 32 bits, which common/time_width.h rules out).
int local_time_of(int64_t seconds, struct tm* out);
