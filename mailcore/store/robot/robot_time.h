// Due times of queued notices and remailing requests: the local clock read
// as if it were UTC, in seconds since 1970, which names the files in the
// NOTIFY directory ("%lX").
#pragma once

#include <cstdint>

struct robot_due_time {
    int year, month, day, hour, minute;
    int64_t seconds;  // local seconds since 1970
};

// The current local time as seconds.
int64_t robot_local_seconds();
// Seconds of a local calendar time (no range check).
int64_t local_calendar_seconds(int year, int month, int day, int hour, int minute, int second);
// "yy-mm-dd" and "hh:mm" (a year below 80 is 20yy, else 19yy). 1, or 0 when
// either is malformed or names no real date and time.
int parse_robot_due_time(const char* date, const char* time, robot_due_time* out);
