// The core's own console: an MCONSOLE made and driven through the object
// interface like any module's, shown as "CONSOLEMC" with the queue's counts.
// Once it exists, everything the core prints (start-up, the job log lines of
// each job as one block, pause and poll) goes to it instead of standard
// output.
#pragma once

#include <windows.h>

// GUI thread, once the frame and its MDI client exist. 1 shown, else 0 (the
// core then keeps printing to standard output).
int open_core_console();
// Puts the queue's ready, pending and complete counts into the console;
// the frame's clock calls it every other second.
void show_core_queue_counts();
