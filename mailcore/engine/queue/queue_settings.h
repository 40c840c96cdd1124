// What the queue takes from the configuration: the queue directory and the
// retry settings. Until the configuration reader sets them the defaults of
// TOLVANE.INI apply (retry period 30 minutes, 16 retries, mode 0).
#pragma once

#include <cstdint>

struct queue_settings {
    char directory[260];    // upper-cased, no trailing backslash
    int32_t retry_period;   // seconds, at least 60
    int32_t max_retries;    // at least 2
    int32_t retry_mode;     // 1 stretches the period as the retries grow
};

// Stores the settings, raising values below their minimums to them.
void queue_configure(const char* directory, int32_t retry_period_seconds, int32_t max_retries,
                     int32_t retry_mode);
const queue_settings& current_queue_settings();

// Monotonic seconds for the purge interval; replaceable so that the
// interval can be shown without waiting a minute. Null restores the default.
typedef int64_t (*queue_seconds_clock)();
void set_queue_seconds_clock(queue_seconds_clock clock);
int64_t queue_seconds_now();
