// The core's 7-byte date, used in queue files, records and the services
// table, and the clock that fills it.
#pragma once

#include <cstdint>
#include <ctime>

#include "common/record_layout.h"

// The record, the clock get_packed_date and its source live with the queue,
// which was first to need them.
#include "mailcore/engine/queue/packed_date.h"

// A directory-service module may keep the network's clock. Its entry answers
// a positive number with a valid date; null (the default) means none.
typedef int16_t (*packed_date_clock)(packed_date* out);
void set_directory_clock(packed_date_clock clock);

// get_packed_date then gives the module's date when it is valid (a year byte
// below 80 gets 100 added), else the local clock.

// The calendar year of a year byte: 2000 + byte below 80, else 1900 + byte.
unsigned packed_year(uint8_t year_byte);

// Calendar seconds of the date read as local time without any daylight-
// saving shift; -1 when it cannot be converted.
time_t packed_date_to_time(const packed_date* date);
