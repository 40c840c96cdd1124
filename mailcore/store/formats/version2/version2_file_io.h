// Block I/O on the folder files for the walks over a whole folder (check,
// compaction, rebuild): one read window and one append buffer, so a folder
// of any size costs a bounded buffer and, read in offset order, one pass.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Share modes: a read-only walk lets everybody else go on; a writer that must
// own the files refuses to open one that another program is writing.
HANDLE v2_open_read_only(const char* path);
HANDLE v2_open_exclusive_read(const char* path);
HANDLE v2_create_new(const char* path);  // replaces an existing file
void v2_close(HANDLE* handle);
// -1 when the length cannot be read.
int64_t v2_file_length(HANDLE handle);

// Reads at any offset through a window; reads that move forward through the
// file cost one system read per window.
class v2_reader {
public:
    v2_reader(HANDLE handle, size_t window);
    // Bytes copied (fewer at the end of the file), -1 on a read error.
    long read_at(uint64_t offset, void* out, size_t count);
    // The next bytes after the last read.
    long read_next(void* out, size_t count) { return read_at(next_, out, count); }
    // Points into the window at the offset, refilling it there when needed:
    // up to count bytes (fewer at the window's or the file's end), 0 at the
    // end of the file, -1 on a read error. Valid until the next call.
    long view(uint64_t offset, size_t count, const char** bytes);
    uint64_t next_offset() const { return next_; }

private:
    HANDLE handle_;
    std::vector<char> window_;
    uint64_t start_ = 0;
    size_t filled_ = 0;
    uint64_t next_ = 0;
};

// Single bytes at offsets spread over a large file (the byte before each
// message), read through a mapped view of the file: only the pages holding
// them are touched, and offsets that move forward cost no system call
// until they leave the view. An offset behind the view is read directly.
class v2_byte_probe {
public:
    v2_byte_probe(HANDLE handle, int64_t length);
    ~v2_byte_probe();
    v2_byte_probe(const v2_byte_probe&) = delete;
    v2_byte_probe& operator=(const v2_byte_probe&) = delete;
    // 1 with the byte, 0 at or past the end of the file, -1 on a read error.
    int read(uint64_t offset, char* byte);

private:
    bool map_at(uint64_t offset);
    HANDLE handle_;
    int64_t length_;
    HANDLE mapping_ = nullptr;
    const char* view_ = nullptr;
    uint64_t view_start_ = 0;
    size_t view_size_ = 0;
    v2_reader fallback_;
};

// Appends through a buffer; the first error sticks and every later call
// fails, so a caller may test once at the end.
class v2_writer {
public:
    v2_writer(HANDLE handle, size_t buffer);
    bool write(const void* data, size_t count);
    bool flush();  // to the system, then to the disk
    // Overwrites bytes already written (the buffer is flushed first).
    bool write_at(uint64_t offset, const void* data, size_t count);
    uint64_t position() const { return position_; }
    bool failed() const { return failed_; }
    unsigned long error() const { return error_; }

private:
    bool drain();
    HANDLE handle_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    uint64_t position_ = 0;
    bool failed_ = false;
    unsigned long error_ = 0;
};

// Replaces target with source (same directory) in one rename, trying up to
// five times 500 ms apart while another program still holds the target. 0
// with the system error in *error.
int v2_replace_file(const char* source, const char* target, unsigned long* error);
