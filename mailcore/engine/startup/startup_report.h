// How start-up and shut-down say what they do. A windowless or service run
// has no console window yet, so each line goes to the standard error handle
// when the process has one (a script that starts the core sees it) and to
// the system messages; a failure also goes to a message box in a desktop
// start, where someone is looking at the screen.
#pragma once

void report_progress(const char* format, ...);
void report_failure(const char* format, ...);
