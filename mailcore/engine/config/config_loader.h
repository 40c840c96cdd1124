// Loading the core's configuration at start: TOLVANE.INI of the base
// directory with the robot's section, DAEMON.INI, TASKS.TOL and the
// directory-service module, then handing the settings to the units that
// keep their own copy.
#pragma once

// 1 loaded; 0 on one of the three fatal conditions (no TOLVANE.INI, no
// [General], no [Domains]), whose text is then on the core console.
int load_core_config();

// Gives the loaded settings to the system messages (LOGLEVEL, LOGMAX), the
// queue (MAILQUEUE, RETRYPERIOD, MAXRETRIES, RETRY_MODE, and its message
// writer) and the temporary-name helpers (SCRATCH). Start-up calls it after
// load_core_config, the configuration dialogs after a change.
void apply_core_config();
