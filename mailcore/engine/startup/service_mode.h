// The core as a Windows service (-S windowless, -SW with the frame). The
// service registers its control handler under "Tolvane32" before it reports
// anything, reports running only once the core has started (a failed start
// is reported as stopped with a service-specific exit code), reports
// stop-pending while it shuts down and stopped only after the shut-down has
// run.
#pragma once

#include <windows.h>

extern const char CORE_SERVICE_NAME[];  // "Tolvane32"

// Runs the service control dispatcher; it returns when the service has
// stopped. 0 when the service ran and shut down, else the exit code of the
// failure (the dispatcher itself failing - not started by the service
// manager - or the core's start failing).
int run_core_service();

void WINAPI service_main(DWORD argc, LPSTR* argv);
void WINAPI service_control_handler(DWORD control);
