/*
 * Wraps Win32 file handles for walks over whole folder files: opening with a chosen share mode,
 * then windowed reads, single-byte probes and buffered appends. Reads outside a mapped view go
 * through read_raw, which positions the handle itself. The writer instead appends at the handle's
 * current pointer and counts from zero, so it needs a fresh file and nobody else moving that
 * pointer. The classes borrow the handle; its opener closes it with v2_close.
 */
#include "mailcore/store/formats/version2/version2_file_io.h"

#include <cstring>

#include "common/files/file_replace.h"

// Delete sharing also lets another program rename or delete the file while this handle is open.
HANDLE v2_open_read_only(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// With only reads shared, the open fails while someone has the file open for writing, and until it
// is closed nobody can write, rename or delete the file. Its holder must therefore close it before
// replacing the file.
HANDLE v2_open_exclusive_read(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

HANDLE v2_create_new(const char* path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

void v2_close(HANDLE* handle) {
    if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
}

int64_t v2_file_length(HANDLE handle) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) return -1;
    return size.QuadPart;
}

namespace {

// False means a failed system call; the end of the file is a success with *got below count.
// ReadFile takes a 32-bit count, so requests are capped at 256 MB: 600 MB goes as 256, 256 and 88.
bool read_raw(HANDLE handle, uint64_t offset, void* out, size_t count, size_t* got) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    *got = 0;
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) return false;
    while (*got < count) {
        DWORD chunk = 0;
        DWORD want = static_cast<DWORD>(count - *got > 0x10000000 ? 0x10000000 : count - *got);
        if (!ReadFile(handle, static_cast<char*>(out) + *got, want, &chunk, nullptr)) return false;
        if (chunk == 0) break;
        *got += chunk;
    }
    return true;
}

bool write_raw(HANDLE handle, const void* data, size_t count, unsigned long* error) {
    size_t done = 0;
    while (done < count) {
        DWORD chunk = 0;
        DWORD want = static_cast<DWORD>(count - done > 0x10000000 ? 0x10000000 : count - done);
        // A write that succeeds with zero bytes counts as a failure, since the loop would
        // otherwise never end.
        if (!WriteFile(handle, static_cast<const char*>(data) + done, want, &chunk, nullptr) || chunk == 0) {
            *error = GetLastError();
            if (*error == 0) *error = ERROR_WRITE_FAULT;
            return false;
        }
        done += chunk;
    }
    return true;
}

}  // namespace

v2_reader::v2_reader(HANDLE handle, size_t window) : handle_(handle), window_(window) {}

long v2_reader::read_at(uint64_t offset, void* out, size_t count) {
    char* to = static_cast<char*>(out);
    size_t copied = 0;
    // Each round copies what the window holds, then refills it at the first missing byte. With a
    // 100-byte window filled from 0, reading 30 bytes at 90 copies 10, refills at 100 and copies
    // 20.
    while (copied < count) {
        uint64_t at = offset + copied;
        if (at >= start_ && at < start_ + filled_) {
            size_t available = static_cast<size_t>(start_ + filled_ - at);
            size_t n = available < count - copied ? available : count - copied;
            memcpy(to + copied, window_.data() + (at - start_), n);
            copied += n;
            continue;
        }
        size_t rest = count - copied;
        if (rest >= window_.size()) {  // large reads bypass the window
            size_t got = 0;
            if (!read_raw(handle_, at, to + copied, rest, &got)) return -1;
            copied += got;
            break;
        }
        size_t got = 0;
        if (!read_raw(handle_, at, window_.data(), window_.size(), &got)) return -1;
        start_ = at;
        filled_ = got;
        // An empty refill is the end of the file; without this exit the loop would spin.
        if (got == 0) break;
    }
    next_ = offset + copied;
    return static_cast<long>(copied);
}

// Never joins two windows: with 100 bytes held from 0, asking for 30 at 90 yields 10, and the
// caller asks again at next_offset. *bytes is left unset when the result is 0 or -1.
long v2_reader::view(uint64_t offset, size_t count, const char** bytes) {
    if (offset < start_ || offset >= start_ + filled_) {
        size_t got = 0;
        if (!read_raw(handle_, offset, window_.data(), window_.size(), &got)) return -1;
        start_ = offset;
        filled_ = got;
        if (got == 0) return 0;
    }
    size_t available = static_cast<size_t>(start_ + filled_ - offset);
    *bytes = window_.data() + (offset - start_);
    next_ = offset + (available < count ? available : count);
    return static_cast<long>(available < count ? available : count);
}

namespace {
// Views of 64 MB: 16 of them cover a 1 GB folder, and a 32-bit process
// always finds room for one.
constexpr uint64_t kProbeView = 64ull << 20;
}  // namespace

// An empty file cannot be mapped, hence the length test. A null mapping_ sends reads to the
// fallback, whose one-byte window makes it fetch just the byte asked for.
v2_byte_probe::v2_byte_probe(HANDLE handle, int64_t length) : handle_(handle), length_(length), fallback_(handle, 1) {
    if (length_ > 0) mapping_ = CreateFileMappingA(handle_, nullptr, PAGE_READONLY, 0, 0, nullptr);
}

v2_byte_probe::~v2_byte_probe() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
}

// A view must start on a multiple of the allocation granularity: with 65536, offset 200000 maps
// from 196608. The offset must lie below length_, or the size subtraction wraps.
bool v2_byte_probe::map_at(uint64_t offset) {
    if (view_) UnmapViewOfFile(view_);
    view_ = nullptr;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    uint64_t granularity = info.dwAllocationGranularity ? info.dwAllocationGranularity : 65536;
    uint64_t start = offset - offset % granularity;
    uint64_t size = static_cast<uint64_t>(length_) - start;
    if (size > kProbeView) size = kProbeView;
    view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                                                   static_cast<DWORD>(start), static_cast<SIZE_T>(size)));
    if (!view_) return false;
    view_start_ = start;
    view_size_ = static_cast<size_t>(size);
    return true;
}

int v2_byte_probe::read(uint64_t offset, char* byte) {
    if (length_ < 0 || offset >= static_cast<uint64_t>(length_)) return 0;
    bool in_view = view_ && offset >= view_start_ && offset - view_start_ < view_size_;
    // Forward past the view: the next view starts here. Behind it, or with
    // no mapping at all, the byte is read on its own.
    if (!in_view && mapping_ && (!view_ || offset >= view_start_)) in_view = map_at(offset);
    if (in_view) {
        *byte = view_[offset - view_start_];
        return 1;
    }
    long got = fallback_.read_at(offset, byte, 1);
    return got < 0 ? -1 : got;
}

v2_writer::v2_writer(HANDLE handle, size_t buffer) : handle_(handle), buffer_(buffer) {}

bool v2_writer::drain() {
    if (failed_) return false;
    if (used_ && !write_raw(handle_, buffer_.data(), used_, &error_)) failed_ = true;
    used_ = 0;
    return !failed_;
}

// position_ grows before the outcome is known, so it is the true length only while failed() is
// false.
bool v2_writer::write(const void* data, size_t count) {
    if (failed_) return false;
    position_ += count;
    if (used_ + count > buffer_.size()) {
        if (!drain()) return false;
        // The drain above has already put earlier bytes in the file, so writing a large block
        // directly keeps the order.
        if (count >= buffer_.size()) {
            if (!write_raw(handle_, data, count, &error_)) failed_ = true;
            return !failed_;
        }
    }
    memcpy(buffer_.data() + used_, data, count);
    used_ += count;
    return true;
}

bool v2_writer::flush() {
    if (!drain()) return false;
    if (!FlushFileBuffers(handle_)) {
        error_ = GetLastError();
        failed_ = true;
    }
    return !failed_;
}

// Once drained, position_ is the end of the file. The pointer must return there, or the next
// append would overwrite what follows the patch; position_ itself does not move.
bool v2_writer::write_at(uint64_t offset, const void* data, size_t count) {
    if (!drain()) return false;
    LARGE_INTEGER at, end;
    at.QuadPart = static_cast<LONGLONG>(offset);
    end.QuadPart = static_cast<LONGLONG>(position_);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) || !write_raw(handle_, data, count, &error_) ||
        !SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN)) {
        if (!error_) error_ = GetLastError();
        failed_ = true;
    }
    return !failed_;
}

int v2_replace_file(const char* source, const char* target, unsigned long* error) {
    return rename_over_file(source, target, 5, 500, error);
}
