/*
 * Reads lines through a 4096-byte buffer and writes straight to the file, with one logical
 * position, buffer_start + buffer_pos, serving both. The system's own file pointer is never relied
 * on: fill and qs_write set it before each transfer. Seeking therefore only changes fields and
 * empties the buffer, and the next read or write goes to the new place.
 */
#include "mailcore/engine/queue/queue_stream.h"

#include <windows.h>

#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"

struct queue_stream {
    HANDLE handle;
    int64_t buffer_start;  // file position of buffer[0]
    int32_t buffer_length;
    int32_t buffer_pos;
    bool unsynced;  // written since the last qs_sync
    char buffer[4096];
};

namespace {

// Called only when the buffer is used up, so the next block starts where it ended: start 4096 with
// 4096 bytes moves to 8192. At the end of the file the length stays 0, and a later call tries the
// same position again.
bool fill(queue_stream* s) {
    s->buffer_start += s->buffer_length;
    s->buffer_length = 0;
    s->buffer_pos = 0;
    LARGE_INTEGER at;
    at.QuadPart = s->buffer_start;
    if (!SetFilePointerEx(s->handle, at, nullptr, FILE_BEGIN)) return false;
    DWORD got = 0;
    if (!ReadFile(s->handle, s->buffer, sizeof s->buffer, &got, nullptr)) return false;
    s->buffer_length = static_cast<int32_t>(got);
    return got > 0;
}

}  // namespace

queue_stream* qs_open(const char* path, queue_open_mode mode, uint16_t alloc) {
    DWORD access = GENERIC_READ | GENERIC_WRITE, share = 0, disposition = OPEN_EXISTING;
    switch (mode) {
    case QS_EXCLUSIVE: break;
    case QS_CREATE_EXCLUSIVE: disposition = CREATE_NEW; break;
    case QS_UPDATE: share = FILE_SHARE_READ; break;
    case QS_UPDATE_OR_CREATE:
        share = FILE_SHARE_READ;
        disposition = OPEN_ALWAYS;
        break;
    case QS_READ_ONLY:
        access = GENERIC_READ;
        share = FILE_SHARE_READ;
        break;
    }
    HANDLE h = CreateFileA(path, access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    auto* s = static_cast<queue_stream*>(tracked_malloc(sizeof(queue_stream), alloc));
    if (!s) {
        CloseHandle(h);
        // Set after CloseHandle, which might change the error the caller reads.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    s->handle = h;
    s->buffer_start = 0;
    s->buffer_length = 0;
    s->buffer_pos = 0;
    s->unsynced = false;
    return s;
}

// Does not flush; a caller that needs its writes on the disk calls qs_sync first.
void qs_close(queue_stream* s) {
    if (!s) return;
    CloseHandle(s->handle);
    tracked_free(s);
}

int qs_read_line(queue_stream* s, char* out, int size, bool discard_rest) {
    int stored = 0;
    bool any = false;
    for (;;) {
        if (s->buffer_pos >= s->buffer_length && !fill(s)) break;
        char c = s->buffer[s->buffer_pos];
        // One byte is kept for the terminator. With size 5 and "abcdef", "abcd" is stored; unless
        // the rest is discarded, "e" is not consumed and begins the next call.
        if (stored < size - 1) {
            out[stored++] = c;
        } else if (!discard_rest) {
            break;
        }
        s->buffer_pos++;
        any = true;
        if (c == '\n') break;
    }
    if (size > 0) out[stored < size ? stored : size - 1] = '\0';
    return any ? stored : -1;
}

int64_t qs_tell(const queue_stream* s) { return s->buffer_start + s->buffer_pos; }

bool qs_seek(queue_stream* s, int64_t position) {
    if (position < 0) return false;
    s->buffer_start = position;
    s->buffer_length = 0;
    s->buffer_pos = 0;
    return true;
}

int64_t qs_size(queue_stream* s) {
    LARGE_INTEGER size;
    return GetFileSizeEx(s->handle, &size) ? size.QuadPart : -1;
}

bool qs_seek_end(queue_stream* s) {
    int64_t size = qs_size(s);
    return size >= 0 && qs_seek(s, size);
}

bool qs_write(queue_stream* s, const void* data, int length) {
    int64_t at = qs_tell(s);
    LARGE_INTEGER pos;
    pos.QuadPart = at;
    if (!SetFilePointerEx(s->handle, pos, nullptr, FILE_BEGIN)) return false;
    DWORD written = 0;
    bool ok = WriteFile(s->handle, data, static_cast<DWORD>(length), &written, nullptr) &&
              written == static_cast<DWORD>(length);
    // Moves by the bytes that really went out, even on a short write, and drops the buffer, which
    // could still hold the old content.
    qs_seek(s, at + written);
    if (written) s->unsynced = true;
    return ok;
}

bool qs_sync(queue_stream* s) {
    if (!s || !s->unsynced) return true;
    s->unsynced = false;
    return FlushFileBuffers(s->handle) != 0;
}
