/*
 * Wraps the C library's open and close calls and keeps two atomic totals, raised only when an open
 * succeeds and lowered on close.
 */
#include "mailcore/engine/files/counted_files.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>

#include <atomic>

namespace {
std::atomic<int32_t> g_streams{0};
std::atomic<int32_t> g_descriptors{0};
}  // namespace

FILE* counted_fopen(const char* path, const char* mode) {
    FILE* stream = fopen(path, mode);
    if (stream) ++g_streams;
    return stream;
}

FILE* counted_fdopen(int descriptor, const char* mode) {
    FILE* stream = _fdopen(descriptor, mode);
    if (stream) {
        // The stream now owns the descriptor, so its count moves over, and counted_fclose alone
        // must close it. On failure the descriptor stays counted and remains the caller's to
        // close.
        --g_descriptors;
        ++g_streams;
    }
    return stream;
}

int counted_fclose(FILE* stream) {
    if (!stream) return EOF;
    // Lowered before the close, whatever fclose returns.
    --g_streams;
    return fclose(stream);
}

int counted_open(const char* path, int flags, int mode) {
    int descriptor = _open(path, flags, mode);
    if (descriptor != -1) ++g_descriptors;
    return descriptor;
}

int counted_sopen(const char* path, int flags, int share_mode, int permission) {
    int descriptor = _sopen(path, flags, share_mode, permission);
    if (descriptor != -1) ++g_descriptors;
    return descriptor;
}

int counted_close(int descriptor) {
    if (descriptor == -1) return -1;
    --g_descriptors;
    return _close(descriptor);
}

int32_t open_stream_count() { return g_streams; }
int32_t open_descriptor_count() { return g_descriptors; }
