// Output to the core console. The console window belongs to the
// administration interface; until it exists (and in a windowless run) the
// text goes to a replaceable sink, standard output by default, so start-up
// and configuration messages are never lost and tests can read them.
#pragma once

// Formats (at most 1,023 characters) and hands the text to the sink as it
// stands: line ends are the caller's.
void core_console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives every printed text. Null restores standard output. Any thread may
// print; the sink is called under a lock, one text at a time.
typedef void (*core_console_sink)(const char* text);
void set_core_console_sink(core_console_sink sink);
