/*
 * Opens indexed resource files and serves their items, each read going from an index entry to a
 * position in the data area. A file must be opened before items are read; until then, and after
 * closing, its descriptor is -1 and reads are refused. Opening, closing and reading take the same
 * lock, so a file cannot be closed between the look-up of an entry and the read of its data.
 * Failures return 0 or null and leave their reason in a per-thread variable, which a later success
 * resets.
 */
#include "mailcore/engine/resource/resource_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cstring>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/descriptor_io.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/threads/process_lock.h"

namespace {

constexpr alloc_id kIndexAlloc = 12400;
constexpr alloc_id kItemAlloc = 12402;
constexpr alloc_id kStringListAlloc = kItemAlloc;  // the list replaces the item block it came from

// Starts with -1 because 0 would be a valid descriptor; reads before the file is opened then fail
// with RESOURCE_NOT_OPEN.
resource_file g_main = {-1, nullptr, 0, 0};
// Per thread, so a failure elsewhere cannot replace the reason before the caller asks for it.
thread_local resource_error t_last_error = RESOURCE_OK;

// Seeking and reading a shared descriptor must be one step for every caller.
process_lock& resource_lock() {
    static process_lock lock;
    return lock;
}

struct lock_guard : lock_scope {
    lock_guard() : lock_scope(resource_lock()) {}
};

resource_file* resolve(resource_file* file) { return file ? file : &g_main; }

// Records the reason and hands back the caller's failure value in one return statement; a nullptr
// result converts to whichever pointer type the caller returns.
template <typename T>
T fail(resource_error error, T result) {
    t_last_error = error;
    return result;
}

// The caller holds the lock, since the seek moves a position that all readers of the descriptor
// share. A failed seek returns -1 and so never equals the position.
bool read_exact(int descriptor, long position, void* buffer, unsigned length) {
    return _lseek(descriptor, position, SEEK_SET) == position && read_fully(descriptor, buffer, length);
}

void clear(resource_file* file) {
    file->descriptor = -1;
    file->index = nullptr;
    file->count = 0;
    file->data_offset = 0;
}

}  // namespace

resource_error resource_last_error() { return t_last_error; }

const char* resource_error_text(resource_error error) {
    switch (error) {
    case RESOURCE_OK: return "no error";
    case RESOURCE_CANNOT_OPEN: return "the resource file cannot be opened";
    case RESOURCE_SHORT_HEADER: return "the resource file is too short for its header";
    case RESOURCE_OLD_VERSION: return "the resource file's version is below 256";
    case RESOURCE_SHORT_INDEX: return "the resource file's index is incomplete";
    case RESOURCE_NOT_OPEN: return "the resource file is not open";
    case RESOURCE_NO_SUCH_ITEM: return "no such resource item";
    case RESOURCE_WRONG_TYPE: return "the resource item has another type";
    case RESOURCE_SHORT_ITEM: return "the resource item is cut short";
    case RESOURCE_BAD_STRING_LIST: return "the resource string list is damaged";
    case RESOURCE_NO_MEMORY: return "out of memory reading a resource item";
    }
    return "unknown resource error";
}

resource_file* main_resource_file() { return &g_main; }

int open_resource_file(const char* path, int load_index, resource_file* file) {
    file = resolve(file);
    lock_guard guard;
    // Drops the old descriptor and index without releasing them, so a file that is open must be
    // closed first. Each failure below then leaves the structure marked closed.
    clear(file);
    int descriptor = counted_sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYWR, _S_IREAD);
    if (descriptor == -1) return fail(RESOURCE_CANNOT_OPEN, 0);
    uint16_t header[2];
    if (!read_exact(descriptor, 0, header, sizeof header)) {
        counted_close(descriptor);
        return fail(RESOURCE_SHORT_HEADER, 0);
    }
    if (header[0] < 256) {
        counted_close(descriptor);
        return fail(RESOURCE_OLD_VERSION, 0);
    }
    // Three items make 21 index bytes, so their data area starts at byte 25.
    uint32_t index_bytes = 7u * header[1];
    if (load_index) {
        // An empty index still gets a block, so "in memory" stays one test.
        auto* index = static_cast<resource_index_entry*>(tracked_malloc(index_bytes + 1, kIndexAlloc));
        if (!index) {
            counted_close(descriptor);
            return fail(RESOURCE_NO_MEMORY, 0);
        }
        if (!read_exact(descriptor, 4, index, index_bytes)) {
            tracked_free(index);
            counted_close(descriptor);
            return fail(RESOURCE_SHORT_INDEX, 0);
        }
        file->index = index;
    }
    // Set only after every check has passed, so no half-opened file is left behind.
    file->descriptor = static_cast<int16_t>(descriptor);
    file->count = header[1];
    file->data_offset = 4 + index_bytes;
    t_last_error = RESOURCE_OK;
    return 1;
}

int close_resource_file(resource_file* file) {
    file = resolve(file);
    // Waits for a read in progress, which still uses the descriptor and index released here.
    lock_guard guard;
    if (file->descriptor != -1) counted_close(file->descriptor);
    tracked_free(file->index);
    clear(file);
    return 1;
}

namespace {

// Under the lock: the entry of an item that may be served, checked for type.
bool find_entry(resource_file* file, int item, unsigned wanted_type, resource_index_entry* entry) {
    if (file->descriptor == -1) return fail(RESOURCE_NOT_OPEN, false);
    // With count 5, items 0 to 3 are served. A count of 0 or 1 makes the limit negative, and every
    // item is refused.
    if (item < 0 || item > static_cast<int>(file->count) - 2) return fail(RESOURCE_NO_SUCH_ITEM, false);
    // Without an index in memory the entry is read from the file: item 3 lies at byte 4 + 21 = 25.
    if (file->index) {
        *entry = file->index[item];
    } else if (!read_exact(file->descriptor, 4 + 7 * item, entry, sizeof *entry)) {
        return fail(RESOURCE_SHORT_INDEX, false);
    }
    // The wanted type is narrowed to a signed byte as the file stores it. RESOURCE_ANY_TYPE has to
    // be tested first, because 0xFFFF would narrow to -1 and match only that type.
    if (wanted_type != RESOURCE_ANY_TYPE &&
        entry->type != static_cast<int8_t>(static_cast<uint8_t>(wanted_type))) {
        return fail(RESOURCE_WRONG_TYPE, false);
    }
    return true;
}

void* read_item(int item, unsigned wanted_type, void* buffer, unsigned max_length,
                resource_file* file, unsigned* length_out) {
    file = resolve(file);
    lock_guard guard;
    resource_index_entry entry;
    if (!find_entry(file, item, wanted_type, &entry)) return nullptr;
    // A 300-byte item with max_length 100 yields its first 100 bytes, and that is no error.
    unsigned length = entry.length < max_length ? entry.length : max_length;
    void* target = buffer;
    if (!target) {
        // One byte more than needed so that an empty item still yields a block.
        target = tracked_malloc(static_cast<int>(length) + 1, kItemAlloc);
        if (!target) return fail(RESOURCE_NO_MEMORY, nullptr);
    }
    long position = static_cast<long>(file->data_offset + entry.offset);
    if (!read_exact(file->descriptor, position, target, length)) {
        // Only a block allocated here is freed. A caller's own buffer stays with the caller and
        // may already hold part of the item.
        if (!buffer) tracked_free(target);
        return fail(RESOURCE_SHORT_ITEM, nullptr);
    }
    if (length_out) *length_out = length;
    t_last_error = RESOURCE_OK;
    return target;
}

}  // namespace

void* read_resource_item(int item, unsigned wanted_type, void* buffer, unsigned max_length,
                         resource_file* file) {
    return read_item(item, wanted_type, buffer, max_length, file, nullptr);
}

void* load_resource_item(int item, unsigned wanted_type, resource_file* file, unsigned* length) {
    // The limit exceeds any 16-bit item length, so the item is never cut.
    return read_item(item, wanted_type, nullptr, 0xFFFFFFFFu, file, length);
}

// Checks the whole list before building the result, so a damaged item yields null and not a
// partial list. The lock is held only while the item is loaded; the rest works on a private copy.
resource_string_list* load_resource_string_list(int item, resource_file* file) {
    unsigned length = 0;
    auto* raw = static_cast<unsigned char*>(load_resource_item(item, RESOURCE_STRING_LIST, file, &length));
    if (!raw) return nullptr;
    // Item: 6 bytes not interpreted, i16 count m, (m + 1) u32 offsets, strings.
    int16_t count = -1;
    // An item too short for the count keeps -1 and is refused below.
    if (length >= 8) memcpy(&count, raw + 6, 2);
    // 8 bytes of header and count + 1 offsets of 4 bytes: with count 3 the strings start at byte
    // 24. A negative count wraps here, but is refused by its own test.
    uint32_t area_start = 12 + 4u * static_cast<uint32_t>(count);
    if (count < 0 || area_start > length) {
        tracked_free(raw);
        return fail(RESOURCE_BAD_STRING_LIST, nullptr);
    }
    uint32_t area_length = length - area_start;
    // Only the first count offsets are checked and used; the extra one is skipped over. An empty
    // string area fails any list with a count above 0.
    for (int i = 0; i < count; ++i) {
        uint32_t offset;
        memcpy(&offset, raw + 8 + 4 * i, 4);
        if (offset >= area_length) {
            tracked_free(raw);
            return fail(RESOURCE_BAD_STRING_LIST, nullptr);
        }
    }
    // The file's 32-bit offsets become pointers, which need not fit in place
    // on every build: header, pointer array and a terminated copy of the
    // string area go into one block.
    size_t header_bytes = sizeof(resource_string_list);
    size_t pointer_bytes = sizeof(char*) * (static_cast<size_t>(count) + 1);
    // On a 64-bit build, 3 strings in a 20-byte area take 16 + 32 + 20 + 1 = 69 bytes.
    size_t total = header_bytes + pointer_bytes + area_length + 1;
    auto* block = static_cast<unsigned char*>(tracked_malloc(static_cast<int>(total), kStringListAlloc));
    if (!block) {
        tracked_free(raw);
        return fail(RESOURCE_NO_MEMORY, nullptr);
    }
    auto* list = reinterpret_cast<resource_string_list*>(block);
    list->count = count;
    // The array directly follows the header, whose size is a multiple of pointer alignment because
    // it holds a pointer itself.
    list->strings = reinterpret_cast<char**>(block + header_bytes);
    char* area = reinterpret_cast<char*>(block + header_bytes + pointer_bytes);
    memcpy(area, raw + area_start, area_length);
    area[area_length] = '\0';  // a damaged last string cannot run past the block
    for (int i = 0; i < count; ++i) {
        uint32_t offset;
        memcpy(&offset, raw + 8 + 4 * i, 4);
        // Points into the copied area, so the strings live exactly as long as the block, and raw
        // can be freed afterwards.
        list->strings[i] = area + offset;
    }
    list->strings[count] = nullptr;
    tracked_free(raw);
    return list;
}
