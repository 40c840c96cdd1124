// The core thread, the alert thread and the core commands.
#include <windows.h>

#include <ctime>
#include <initializer_list>

#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/dates/local_time.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/routing/stage_locks.h"

namespace {

// Tested by both thread loops. stop_core_threads and the daily exit set it, and only
// start_core_threads clears it.
volatile LONG exit_flag = 0;
volatile LONG paused = 0;
// Set by start_core_threads before the thread exists and cleared by the core thread as its last
// act, so it stays 1 during a final poll.
volatile LONG running = 0;
// Time in seconds of the next poll. 0 makes the first wake poll at once, and command 1025 moves it
// to the present.
volatile LONG64 next_poll = 0;
int last_maintenance_day = 0;
HANDLE core_handle = nullptr;
HANDLE alert_handle = nullptr;
int still_running = 0;  // what the last stop_core_threads left: 1 core thread, 2 alert thread

int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

// The directory hooks bracket the whole of poll_queue, so the end hook runs after the poll's work
// is done.
void one_poll() {
    const core_poll_hooks& hooks = current_core_poll_hooks();
    core_counter(CTR_OPEN_HANDLES, open_descriptor_count());
    core_counter(CTR_OPEN_STREAMS, open_stream_count());
    if (hooks.directory_poll_begin) hooks.directory_poll_begin();
    poll_queue();
    if (hooks.directory_poll_end) hooks.directory_poll_end();
}

DWORD WINAPI core_thread(void*) {
    core_output("Tolvane Mail Transport System v1.0,\n");
    core_output("Tolvane MTS Core processing thread running.\n\n");
    int64_t started = now_seconds();
    core_counter(CTR_STARTUP_TIME, started);
    write_system_message(30, 15, "Program started");
    while (!exit_flag) {
        Sleep(1000);
        // Tested again because a stop may arrive during the sleep; without this one more poll
        // would begin.
        if (exit_flag) break;
        int64_t now = now_seconds();
        if (now < next_poll) continue;
        // The exit flag is read after the maintenance call, which may set it for the daily exit;
        // the thread then ends without another poll.
        if (daily_maintenance_due(now, started) && exit_flag) break;
        if (!paused) one_poll();
        // Counted from the end of the poll: with a setting of 60, a poll that takes 20 seconds
        // puts about 80 between starts. It also advances while paused.
        next_poll = now_seconds() + current_core_run_settings().poll;
    }
    InterlockedExchange(&running, 0);
    return 0;
}

DWORD WINAPI alert_thread(void*) {
    int64_t due = now_seconds() + 30;
    while (!exit_flag) {
        Sleep(1000);
        if (exit_flag || now_seconds() < due) continue;
        const core_run_settings& settings = current_core_run_settings();
        const core_poll_hooks& hooks = current_core_poll_hooks();
        // The due time moves only after an enabled check, so alerts switched on later are checked
        // at the next wake.
        if (settings.alert_flags && settings.alert_users[0] && now_seconds() >= due) {
            if (hooks.run_alert_check) hooks.run_alert_check();
            due = now_seconds() + static_cast<int64_t>(settings.alert_interval) * 60;
        }
    }
    return 0;
}

void set_paused(bool pause) { InterlockedExchange(&paused, pause ? 1 : 0); }

}  // namespace

int daily_maintenance_due(int64_t now, int64_t started) {
    struct tm local;
    if (!local_time_of(now, &local)) return 0;  // a clock no calendar holds: nothing is due
    const core_run_settings& settings = current_core_run_settings();
    // A factor of 400 exceeds the days in a year, so each date has its own number: 31 December
    // 2023 gives 49565 and 1 January 2024 gives 49601.
    int day = local.tm_yday + 1 + local.tm_year * 400;
    // The window closes with the hour: for 2:30 the tasks can start from 2:30 to 2:59, not at
    // 3:05.
    if (day == last_maintenance_day || local.tm_hour != settings.maint_hour ||
        local.tm_min < settings.maint_min) {
        return 0;
    }
    core_output("Performing daily maintenance tasks\n");
    last_maintenance_day = day;
    const core_poll_hooks& hooks = current_core_poll_hooks();
    if (hooks.daily_maintenance) hooks.daily_maintenance();
    // Requiring more than an hour of running keeps a program restarted within the same window from
    // shutting down again at once.
    if (settings.daily_exit && now - started > 3600) {
        if (hooks.request_scheduled_shutdown) hooks.request_scheduled_shutdown();
        InterlockedExchange(&exit_flag, 1);
    }
    return 1;
}

int start_core_threads() {
    if (running) return 1;
    init_stage_locks();
    InterlockedExchange(&exit_flag, 0);
    // Set before the thread is created; set afterwards, it could overwrite the 0 of a thread that
    // had already ended.
    InterlockedExchange(&running, 1);
    next_poll = 0;
    core_handle = CreateThread(nullptr, WORKER_STACK_SIZE, core_thread, nullptr, 0, nullptr);
    if (!core_handle) {
        InterlockedExchange(&running, 0);
        return 0;
    }
    alert_handle = CreateThread(nullptr, WORKER_STACK_SIZE, alert_thread, nullptr, 0, nullptr);
    return 1;
}

int stop_core_threads(unsigned wait_ms) {
    InterlockedExchange(&exit_flag, 1);
    still_running = 0;
    DWORD start = GetTickCount();
    for (HANDLE* h : {&core_handle, &alert_handle}) {
        if (!*h) continue;
        // One limit for both: the second thread gets what the first left.
        DWORD spent = GetTickCount() - start;
        // Stops the unsigned difference from wrapping. With a limit of 5000 ms and 3000 spent on
        // the core thread, the alert thread gets 2000.
        DWORD left = spent < wait_ms ? wait_ms - spent : 0;
        if (WaitForSingleObject(*h, left) != WAIT_OBJECT_0) still_running |= h == &core_handle ? 1 : 2;
        // Closing the handle does not end a thread that is still running; still_running remembers
        // it.
        CloseHandle(*h);
        *h = nullptr;
    }
    return still_running ? 0 : 1;
}

int core_threads_still_running() { return still_running; }

bool core_thread_running() { return running != 0; }
bool core_is_paused() { return paused != 0; }

int core_command_handler(int command, uint32_t flags, void*) {
    switch (command) {
    case 1024:
        set_paused(flags != 0);
        core_output(flags ? "Core process paused by user.\n"
                          : "Core process unpaused - resuming operation.\n");
        break;
    case 1025:
        core_output("Forcing poll...\n");
        next_poll = now_seconds();
        break;
    case 1026:
        // The bits apply in this order, so resume with pause ends paused, and pause with toggle
        // ends resumed.
        if (flags & (0x01 | 0x80)) set_paused(false);
        if (flags & (0x02 | 0x40)) set_paused(true);
        if (flags & (0x04 | 0x100)) set_paused(!paused);
        break;
    default:
        break;
    }
    return 0;
}
