/*
 * Keeps the configured zone setting under one lock and produces the zone text from it or from the
 * system's current bias.
 */
#include "mailcore/engine/dates/timezone.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {
std::mutex g_lock;
bool g_auto = true;
std::string g_text;
}  // namespace

void set_timezone_setting(int auto_tzone, const char* timezone_text) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_auto = auto_tzone != 0;
    g_text = std::string(timezone_text ? timezone_text : "").substr(0, 14);
}

char* format_timezone_bias(char* out, size_t size, long bias_minutes) {
    long magnitude = labs(bias_minutes);
    // A bias of -330 gives 330 / 60 = 5 and 330 % 60 = 30, so "+0530"; 300 gives "-0500".
    snprintf(out, size, "%c%02ld%02ld", bias_minutes <= 0 ? '+' : '-', magnitude / 60, magnitude % 60);
    return out;
}

char* get_timezone_offset(char* out, size_t size) {
    if (!out || size == 0) return out;
    std::unique_lock<std::mutex> guard(g_lock);
    if (!g_auto) {
        snprintf(out, size, "%s", g_text.c_str());
        return out;
    }
    // The setting is no longer needed, so other threads need not wait for the system call.
    guard.unlock();
    TIME_ZONE_INFORMATION zone;
    DWORD mode = GetTimeZoneInformation(&zone);
    long bias = zone.Bias;
    // Bias leaves out the seasonal part: -60 with a DaylightBias of -60 sums to -120, "+0200".
    if (mode == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    else if (mode == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    else if (mode == TIME_ZONE_ID_INVALID) bias = 0;
    return format_timezone_bias(out, size, bias);
}
