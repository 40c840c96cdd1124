/*
 * Finds a value by key in a file of fixed-size records that another holder may have open.
 * search_record_file is the whole path: it opens with retries, searches, and closes the handle
 * whatever the outcome; a caller with its own handle uses search_sorted_records directly. Records
 * are read from disk one at a time, and the search depends on their being in the order that
 * compare_record_key gives.
 */
#include "mailcore/engine/addresses/sorted_record_file.h"

#include <cstring>
#include <vector>

#include "common/text/case_fold.h"

int open_shared_file(const char* path, DWORD access, DWORD share, int attempts, int delay_ms,
                     HANDLE* handle_out) {
    *handle_out = INVALID_HANDLE_VALUE;
    if (!path || !*path) return SHARED_OPEN_FAILED;
    for (int attempt = 0; attempt < attempts; attempt++) {
        // The pause comes before a retry, not after the last failure: 3 attempts at 100 ms sleep
        // 200 ms in all.
        if (attempt) Sleep(static_cast<DWORD>(delay_ms));
        HANDLE h = CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            *handle_out = h;
            return SHARED_OPEN_OK;
        }
        DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return SHARED_OPEN_FAILED;
    }
    return SHARED_OPEN_BUSY;
}

int compare_record_key(const char* field, uint32_t field_size, const char* key) {
    char text[512];
    // A key that fills its field has no terminator, so it is copied and ended here; at most 511
    // bytes take part in the comparison.
    uint32_t n = field_size < sizeof text - 1 ? field_size : sizeof text - 1;
    std::memcpy(text, field, n);
    text[n] = '\0';
    return compare_text_nocase(text, key);
}

namespace {

bool read_record(HANDLE file, uint32_t index, uint32_t record_size, char* out) {
    LARGE_INTEGER at;
    // The index is widened before the multiplication, so a large file does not wrap the offset.
    // Record 3 of 160 bytes starts at 128 + 480 = 608.
    at.QuadPart = kRecordFileHeaderSize + static_cast<LONGLONG>(index) * record_size;
    DWORD got = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, out, record_size, &got, nullptr) &&
           got == record_size;
}

}  // namespace

int search_sorted_records(HANDLE file, uint32_t record_size, uint32_t key_size, uint32_t value_offset,
                          uint32_t value_size, const char* key, char* value_out) {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file, &length) || length.QuadPart < kRecordFileHeaderSize) return 0;
    // The division drops a partial record at the end: 128 + 2 * 160 + 50 bytes hold 2 records. A
    // file with only a header gives high = -1, and the loop does not run.
    int64_t count = (length.QuadPart - kRecordFileHeaderSize) / record_size;
    std::vector<char> record(record_size);
    int64_t low = 0, high = count - 1;
    while (low <= high) {
        int64_t middle = (low + high) / 2;
        if (!read_record(file, static_cast<uint32_t>(middle), record_size, record.data())) return 0;
        // The comparison gives record against key; after the negation a negative order means that
        // the key sorts before the record, so the upper half is dropped.
        int order = -compare_record_key(record.data(), key_size, key);  // key against record
        if (order == 0) {
            std::memcpy(value_out, record.data() + value_offset, value_size);
            value_out[value_size] = '\0';
            return 1;
        }
        if (order < 0) high = middle - 1;
        else low = middle + 1;
    }
    return 0;
}

int search_record_file(const char* path, int attempts, int delay_ms, uint32_t record_size, uint32_t key_size,
                       uint32_t value_offset, uint32_t value_size, const char* key, char* value_out) {
    HANDLE file;
    int opened = open_shared_file(path, GENERIC_READ, FILE_SHARE_READ, attempts, delay_ms, &file);
    // Only a busy file gives -255, which a caller can tell from a miss; a file that cannot be
    // opened counts as holding no match.
    if (opened != SHARED_OPEN_OK) return opened == SHARED_OPEN_BUSY ? -255 : 0;
    int found = search_sorted_records(file, record_size, key_size, value_offset, value_size, key, value_out);
    CloseHandle(file);
    return found;
}
