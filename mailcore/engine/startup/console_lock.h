// The console-lock file Q32PASS.DAT in the program directory: line 1 a
// decimal number, line 2 the console password scrambled with the rotor
// cipher. The cipher's key text is the number as 8 upper-case hex digits
// with the 8 characters of the scrambling constant folded into its first
// character. The constant is a setting: the default value of the subkey
// "ConsoleLockConstant" of the core's registry key (HKEY_CURRENT_USER), else
// DEFAULT_CONSOLE_LOCK_CONSTANT. The writer of the file (the console-lock
// dialog) must build its key the same way.
#pragma once

#include <cstddef>

extern const char DEFAULT_CONSOLE_LOCK_CONSTANT[];  // 8 characters

// The constant in use, at most 8 characters used (size >= 9).
void console_lock_constant(char* out, size_t size);

// out holds at least 9 bytes.
void console_lock_key_text(unsigned long number, const char* constant, char* out);

// Scrambles or unscrambles text in place under the key of number; the cipher
// is its own inverse.
void scramble_console_password(unsigned long number, const char* constant, char* text);

// 1 when there is no file or it was read (the password is then kept for the
// frame, which locks its console with it); 0 when a line is missing, which
// stops the start.
int load_console_lock();

// The password read at start, or "" when the console is not locked.
const char* console_lock_password();
