// Where the core's own progress lines go: the core console once the
// administration interface has one, standard output in a windowless run,
// a collector in the tests. One text at a time, whole, from any thread.
#pragma once

typedef void (*core_output_sink)(const char* text);

// Null restores standard output.
void set_core_output_sink(core_output_sink sink);

// Formats at most 1,023 characters; line ends are the caller's.
void core_output(const char* format, ...) __attribute__((format(printf, 1, 2)));
