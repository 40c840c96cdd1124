// The core's 7-byte date, used in queue files, records and the services
// table, and the clock that fills it.
#pragma once

#include <cstdint>
#include <ctime>

#include "common/record_layout.h"

#pragma pack(push, 1)
struct packed_date {
    uint8_t year;     // minus 1900; 100 and more are 2000 and later
    uint8_t month;    // 1-12
    uint8_t day;      // 1-31
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t weekday;  // 0-6, Sunday 0; set by the clock and date arithmetic, never compared
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(packed_date, 7);

// A directory-service module may keep the network's clock. Its entry answers
// a positive number with a valid date; null (the default) means none.
typedef int16_t (*packed_date_clock)(packed_date* out);
void set_directory_clock(packed_date_clock clock);

// The module's date when it gives a valid one, else the local clock; a year
// byte below 80 gets 100 added. The module's answer, or 1 for the local time.
int get_packed_date(packed_date* out);

// The calendar year of a year byte: 2000 + byte below 80, else 1900 + byte.
unsigned packed_year(uint8_t year_byte);

// Calendar seconds of the date read as local time without any daylight-
// saving shift; -1 when it cannot be converted.
time_t packed_date_to_time(const packed_date* date);
