// Calendar helpers over the core's 7-byte date (the record and the clock
// itself live with the queue, which writes it into every job file).
#pragma once

#include <cstdint>
#include <ctime>

#include "mailcore/engine/queue/packed_date.h"

// A directory-service module may keep the network's clock. Its entry answers
// a positive number with a valid date; null (the default) means none. The
// clock is installed as the source of get_packed_date.
typedef int16_t (*packed_date_clock)(packed_date* out);
void set_directory_clock(packed_date_clock clock);

// The calendar year of a year byte: 2000 + byte below 80, else 1900 + byte.
unsigned packed_year(uint8_t year_byte);

// Calendar seconds of the date read as local time without any daylight-
// saving shift; -1 when it cannot be converted.
time_t packed_date_to_time(const packed_date* date);
