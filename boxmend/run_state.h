// What one boxmend run carries from command to command, and the printer of
// its numbered messages. A message that begins "#NNN" sets the run's last
// message number, which is the program's exit code, also when quiet mode
// keeps the text off the screen.
#pragma once

#include <cstdint>

struct run_state {
    bool quiet = false;
    bool delete_command_file = false;
    bool settings_patch = true;  // kept for command files that set it; nothing reads it
    char user[80] = "";          // likewise
    int32_t last_message = 0;
};

run_state& boxmend_state();

// Levels of emit_message.
constexpr int kMessageOrdinary = 0;
constexpr int kMessageAlways = 2;  // printed in quiet mode too, when numbered

// Formats into 1024 characters (a longer text is cut, never overrun), takes
// the number after a leading '#', and prints the text without its trailing
// CR and LF, followed by one newline, unless quiet mode holds it back.
void emit_message(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
