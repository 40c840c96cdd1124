/*
 * Holds the single state shared by the whole run and prints messages, recording the number of a
 * numbered one before quiet mode can suppress it.
 */
#include "boxmend/run_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

run_state& boxmend_state() {
    static run_state state;
    return state;
}

void emit_message(int level, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    run_state& state = boxmend_state();
    bool numbered = text[0] == '#';
    // atol stops at the first non-digit, so "#003 MOVE: ..." stores 3; a message without '#'
    // leaves the earlier number standing.
    if (numbered) state.last_message = static_cast<int32_t>(atol(text + 1));
    if (state.quiet && !(level >= kMessageAlways && numbered)) return;
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) text[--length] = '\0';
    fwrite(text, 1, length, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}
