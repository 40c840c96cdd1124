// Line reading and formatted writing on low-level file descriptors.
#pragma once

// Reads from the descriptor's position up to and including the first line
// feed (or the end of file) in chunks of 80 bytes; stores at most size - 3
// characters, NUL-terminated; leaves the position just after the line feed
// (or where reading stopped), also when the stored text was cut short.
// The stored length, 0 at end of file, -1 on a read error.
int read_descriptor_line(char* buffer, int size, int descriptor);

// Reads exactly length bytes from the current position; false on a read
// error or an early end of file.
bool read_fully(int descriptor, void* buffer, unsigned length);
// Writes all length bytes; false when the write fails or stops short.
bool write_fully(int descriptor, const void* buffer, unsigned length);

// Formats into an 8,208-byte buffer and writes the result; its length, or -1
// when the write fails. Longer output is cut to the buffer.
int descriptor_printf(int descriptor, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

constexpr int kFormatBufferSize = 8208;
