/*
 * Reads and writes through low-level descriptors, looping where one call may move fewer bytes than
 * asked.
 */
#include "mailcore/engine/files/descriptor_io.h"

#include <io.h>
#include <stdio.h>

#include <cstdarg>
#include <cstring>

int read_descriptor_line(char* buffer, int size, int descriptor) {
    if (size < 3) return -1;
    long start = _lseek(descriptor, 0, SEEK_CUR);
    if (start < 0) return -1;
    int stored = 0;
    long consumed = 0;
    bool line_end = false;
    char chunk[80];
    while (!line_end) {
        int got = _read(descriptor, chunk, sizeof chunk);
        if (got < 0) return -1;
        if (got == 0) break;
        int used = got;
        if (char* lf = static_cast<char*>(memchr(chunk, '\n', got))) {
            used = static_cast<int>(lf - chunk) + 1;
            line_end = true;
        }
        // With size 10 at most 7 characters are stored; the rest of the line is still consumed.
        // The line feed is stored if it fits, so an empty line gives 1, not 0.
        int room = size - 3 - stored;
        int take = used < room ? used : room;
        if (take > 0) {
            memcpy(buffer + stored, chunk, take);
            stored += take;
        }
        consumed += used;
    }
    buffer[stored] = '\0';
    // Chunks read past the line feed, so the position is set back: a 30-byte line starting at
    // offset 100 ends at 130, though 80 bytes may have been read.
    _lseek(descriptor, start + consumed, SEEK_SET);
    return stored;
}

bool read_fully(int descriptor, void* buffer, unsigned length) {
    unsigned done = 0;
    while (done < length) {
        int got = _read(descriptor, static_cast<char*>(buffer) + done, length - done);
        // Zero means end of file here, which is a failure because bytes are still owed.
        if (got <= 0) return false;
        done += static_cast<unsigned>(got);
    }
    return true;
}

bool write_fully(int descriptor, const void* buffer, unsigned length) {
    unsigned done = 0;
    while (done < length) {
        int put = _write(descriptor, static_cast<const char*>(buffer) + done, length - done);
        if (put <= 0) return false;
        done += static_cast<unsigned>(put);
    }
    return true;
}

int descriptor_printf(int descriptor, const char* format, ...) {
    char text[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return -1;
    // vsnprintf returns the length it wanted, so cut text is limited to the 8,207 characters
    // actually stored.
    if (length >= static_cast<int>(sizeof text)) length = static_cast<int>(sizeof text) - 1;
    return _write(descriptor, text, length) == length ? length : -1;
}
