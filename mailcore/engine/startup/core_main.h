// The program entry of the mail-server core: directories, object interface,
// switches, the one-core-per-directory guard, the run marker, TOLVANE.DAT,
// then the run as a service, windowless, or with the frame, and the
// shut-down. Returns the process exit code (core_exit_codes.h).
#pragma once

#include <windows.h>

#include "mailcore/engine/startup/core_desktop.h"

// desktop: the administration interface's entries (null in a program
// without it: a start with the frame is then refused).
int core_main(HINSTANCE instance, HINSTANCE previous, const char* command_tail, int show_command,
              const core_desktop* desktop);

// The interface core_main was given, or null.
const core_desktop* current_core_desktop();

// Takes the start-up's splash box away (nothing when there is none).
void close_splash();

// The dispatch every message loop of the core uses.
void pump_message(MSG* message);
