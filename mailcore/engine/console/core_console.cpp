#include "mailcore/engine/console/core_console.h"

#include <cstdarg>
#include <cstdio>

#include "mailcore/engine/console/standard_output.h"
#include "mailcore/engine/threads/process_lock.h"

namespace {

process_lock& console_lock() {
    static process_lock lock;
    return lock;
}

void print_to_stdout(const char* text) { write_standard_output(text); }

core_console_sink g_sink = print_to_stdout;

}  // namespace

void set_core_console_sink(core_console_sink sink) {
    lock_scope hold(console_lock());
    g_sink = sink ? sink : print_to_stdout;
}

void core_console_print(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lock_scope hold(console_lock());
    g_sink(text);
}
