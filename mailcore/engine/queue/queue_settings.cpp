/*
 * Keeps one copy of the queue settings and a replaceable seconds source for the whole process.
 * Readers get a reference to that copy, so a later queue_configure shows through references
 * already held.
 */
#include "mailcore/engine/queue/queue_settings.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace {

queue_settings settings = {".", 1800, 16, 0};
std::atomic<queue_seconds_clock> seconds_clock{nullptr};

}  // namespace

void queue_configure(const char* directory, int32_t retry_period_seconds, int32_t max_retries,
                     int32_t retry_mode) {
    if (directory) {
        lstrcpynA(settings.directory, directory, sizeof settings.directory);
        size_t n = std::strlen(settings.directory);
        // Stops before a root loses its backslash: "C:\MAIL\\" becomes "C:\MAIL", while "C:\" and
        // "\" stay.
        while (n > 1 && (settings.directory[n - 1] == '\\' || settings.directory[n - 1] == '/') &&
               settings.directory[n - 2] != ':') {
            settings.directory[--n] = '\0';
        }
        CharUpperA(settings.directory);
    }
    settings.retry_period = retry_period_seconds < 60 ? 60 : retry_period_seconds;
    settings.max_retries = max_retries < 2 ? 2 : max_retries;
    settings.retry_mode = retry_mode;
}

const queue_settings& current_queue_settings() { return settings; }

void set_queue_seconds_clock(queue_seconds_clock clock) { seconds_clock.store(clock); }

int64_t queue_seconds_now() {
    // Loaded once into a local, so a reset to null cannot come between test and call.
    if (queue_seconds_clock clock = seconds_clock.load()) return clock();
    return static_cast<int64_t>(GetTickCount64() / 1000);
}
