// What start-up decides once and the flags that end the run. Start-up fills
// the settings before any other thread exists; the flags are set from other
// threads (the service control handler, the core thread, the frame) and read
// by the loops that wait on them.
#pragma once

#include <windows.h>

enum core_service_mode : int {
    SERVICE_MODE_NONE = 0,
    SERVICE_MODE_WINDOWLESS = 1,  // -S, -QS
    SERVICE_MODE_WITH_FRAME = 2,  // -SW
};

struct core_run_state {
    HINSTANCE instance;
    const char* command_tail;  // as received
    int show_command;          // as received
    core_service_mode service_mode;
    bool windowless;
    bool minimised;
    bool no_fault_dialog;
    bool standalone;
    bool offline;
    bool affinity_given;
    DWORD_PTR affinity_mask;
    unsigned long environment_flags;  // "TOLVANE32", read by the network layer
    // The window that takes the scheduled shut-down message 1141: the frame
    // when there is one, else the windowless run's own window; null in a
    // windowless service.
    HWND main_window;
};

core_run_state& core_state();

// Set by the service control handler; the service's wait loops end on it.
void set_stop_flag();
bool stop_requested();
// Ends the core thread.
void set_core_exit_flag();
bool core_exit_requested();
// Set with a scheduled shut-down: the run marker is then replaced by the
// scheduled-shutdown marker.
void set_scheduled_shutdown_flag();
bool scheduled_shutdown_requested();

// The scheduled shut-down message a frame, or the windowless run's window,
// takes: it sets the scheduled-shutdown and exit flags and ends the message
// loop.
constexpr UINT WM_CORE_SCHEDULED_SHUTDOWN = 1141;

// What the core thread calls after the daily maintenance with DAILY_EXIT set:
// posts 1141 to the main window, or, in a windowless service, sets the flags
// and the stop flag itself so that the service ends the same way as on a stop.
void request_scheduled_shutdown();
