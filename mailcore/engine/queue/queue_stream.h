// A queue file opened through Win32: buffered line reads, in-place writes at
// any position, and the share mode chosen by the caller (a job's control
// file is held with sharing denied while the job is open).
#pragma once

#include <cstdint>

struct queue_stream;

enum queue_open_mode {
    QS_EXCLUSIVE,         // existing file, read/write, no sharing
    QS_CREATE_EXCLUSIVE,  // new file (fails when it exists), read/write, no sharing
    QS_UPDATE,            // existing file, read/write, others may read
    QS_UPDATE_OR_CREATE,  // as QS_UPDATE, created when missing
    QS_READ_ONLY,         // existing file, read only, others may read
};

// Null when the file cannot be opened; GetLastError tells why.
queue_stream* qs_open(const char* path, queue_open_mode mode, uint16_t alloc);
void qs_close(queue_stream* s);

// Reads one line including its line end into out (always terminated).
// With discard_rest a line longer than size-1 is cut and its rest skipped;
// without, the rest comes with the next call (as fgets). Returns the number
// of characters stored, or -1 at the end of the file.
int qs_read_line(queue_stream* s, char* out, int size, bool discard_rest);

int64_t qs_tell(const queue_stream* s);
bool qs_seek(queue_stream* s, int64_t position);
bool qs_seek_end(queue_stream* s);
// Writes at the current position and moves past what was written.
bool qs_write(queue_stream* s, const void* data, int length);
int64_t qs_size(queue_stream* s);
// Puts what was written since the last call on the disk (not only in the
// system's cache); true when nothing waited.
bool qs_sync(queue_stream* s);
