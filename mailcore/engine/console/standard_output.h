// The core's text on the process's standard output (windowless runs, tests).
#pragma once

// Writes the text and flushes it, so every call reaches the output whole and
// at once.
void write_standard_output(const char* text);
