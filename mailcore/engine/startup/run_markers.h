// The markers in the program directory that tell an outside watcher how the
// core last ended: Q32.RUN exists while it runs (and stays after a crash);
// a scheduled shut-down leaves q32-ssu.run holding "Scheduled shutdown"
// beside it instead of removing it.
#pragma once

// 1/0.
int write_run_marker();
// At the end of the run: scheduled writes q32-ssu.run, otherwise Q32.RUN is
// deleted. 1/0.
int end_run_marker(bool scheduled);
