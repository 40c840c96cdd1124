/*
 * Holds the process-wide start-up settings and three flags that threads raise and read through
 * interlocked calls; nothing here lowers a flag again.
 */
#include "mailcore/engine/startup/core_state.h"

namespace {
core_run_state g_state;
volatile LONG g_stop;
volatile LONG g_exit;
volatile LONG g_scheduled;

void raise(volatile LONG* flag) { InterlockedExchange(flag, 1); }
// Exchanging 0 for 0 changes nothing and serves as an atomic read.
bool is_set(volatile LONG* flag) { return InterlockedCompareExchange(flag, 0, 0) != 0; }
}  // namespace

core_run_state& core_state() { return g_state; }

void set_stop_flag() { raise(&g_stop); }
bool stop_requested() { return is_set(&g_stop); }
void set_core_exit_flag() { raise(&g_exit); }
bool core_exit_requested() { return is_set(&g_exit); }
void set_scheduled_shutdown_flag() { raise(&g_scheduled); }
bool scheduled_shutdown_requested() { return is_set(&g_scheduled); }

void request_scheduled_shutdown() {
    HWND window = g_state.main_window;
    if (window && PostMessageA(window, WM_CORE_SCHEDULED_SHUTDOWN, 0, 0)) return;
    // Also reached when the post fails. The stop flag goes last, so whoever sees it finds the
    // other two set.
    set_scheduled_shutdown_flag();
    set_core_exit_flag();
    set_stop_flag();
}
