// The program entry of the mail-server core: directories, object interface,
// switches, the one-core-per-directory guard, the run marker, TOLVANE.DAT,
// then the run as a service, windowless, or with the frame, and the
// shut-down. Returns the process exit code (core_exit_codes.h).
#pragma once

#include <windows.h>

int core_main(HINSTANCE instance, HINSTANCE previous, const char* command_tail, int show_command);

// The dispatch every message loop of the core uses.
void pump_message(MSG* message);
