// The console lock's password as the core keeps it: never the text itself,
// only a salted PBKDF2-SHA-256 hash of it, in memory and in the start-up file
// Q32PASS.DAT of the program directory. The file has two text lines:
//   1. the time it was written, seconds since 1970 ("%ld");
//   2. "pbkdf2-sha256$<iterations>$<salt, 32 hex digits>$<hash, 64 hex digits>".
// The salt is drawn from the system's random source for every hash, so the
// file holds nothing from which the password can be read back, and no key is
// built into the program.
#pragma once

#include <cstddef>
#include <cstdint>

struct console_password_hash {
    uint32_t iterations;
    uint8_t salt[16];
    uint8_t hash[32];
};

constexpr uint32_t CONSOLE_PASSWORD_ITERATIONS = 20000;
// The longest password the lock dialog takes.
constexpr size_t CONSOLE_PASSWORD_MAX = 45;

// A fresh salt and the hash of password. 1, or 0 when the random source or
// the hash failed.
int hash_console_password(const char* password, console_password_hash* out);
// 1 when password hashes to the record under its salt (compared in constant
// time), else 0.
int check_console_password(const char* password, const console_password_hash* record);

// Line 2 of the file (out: at least 128 bytes), and its reverse: 1 when text
// has that form (a trailing line end allowed), else 0.
void format_console_password_hash(const console_password_hash* record, char* out, size_t size);
int parse_console_password_hash(const char* text, console_password_hash* out);

// Writes Q32PASS.DAT for password through a temporary file and one rename.
// 1, or 0 when it cannot be written (the old file, if any, is left as it was).
int save_startup_console_password(const char* password);

// Reads Q32PASS.DAT at start. 1 when there is no file or it was read (the
// record is then kept for the frame, which locks its console with it); 0 when
// a line is missing or line 2 holds no hash, which stops the start.
int load_console_lock();

// The record read at start, or null when the console starts unlocked.
const console_password_hash* startup_console_lock();
