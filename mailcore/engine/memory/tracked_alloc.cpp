/*
 * Wraps the C heap and, when tracking is on, puts the caller's id in front of each block and keeps
 * a counter of live blocks per id. The environment is read once, by the first call that reaches
 * ensure_decided, and the choice then holds for the process, because blocks with and without a
 * prefix cannot be mixed. Allocation raises a counter and release lowers it, both under one lock,
 * and the report lists the ids whose counters are still too high.
 */
#include "mailcore/engine/memory/tracked_alloc.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Holds exactly one alloc_id; a wider id type needs a wider prefix, or the stored id would run
// into the caller's bytes.
constexpr int prefix_size = 2;

// Decided by the first allocation or release, which happens during start-up
// before any second thread exists; fixed for the rest of the process.
bool tracking_decided = false;
bool tracking_on = false;
uint32_t* counters = nullptr;  // 65,536 live-block counters, never freed
CRITICAL_SECTION allocator_lock;

void init_allocation_tracking() {
    InitializeCriticalSection(&allocator_lock);
    char value[257] = "";
    DWORD n = GetEnvironmentVariableA("AMAENABLE", value, sizeof value);
    // The call gives 0 when the variable is unset or empty, and the size needed when the value
    // does not fit; in both cases tracking stays off.
    if (n > 0 && n < sizeof value) {
        if (value[0] == 'y' || value[0] == 'Y') tracking_on = true;
        if (value[0] == 'n' || value[0] == 'N') tracking_on = false;
    }
    if (tracking_on) {
        counters = static_cast<uint32_t*>(std::calloc(65536, sizeof(uint32_t)));
        if (!counters) tracking_on = false;
    }
    tracking_decided = true;
}

inline void ensure_decided() {
    if (!tracking_decided) init_allocation_tracking();
}

// Valid only for blocks handed out with tracking on; otherwise the two bytes lie outside the
// block.
inline alloc_id& prefix_of(void* user_block) {
    return *reinterpret_cast<alloc_id*>(static_cast<char*>(user_block) - prefix_size);
}

class allocator_guard {
public:
    allocator_guard() { EnterCriticalSection(&allocator_lock); }
    ~allocator_guard() { LeaveCriticalSection(&allocator_lock); }
};

}  // namespace

void* tracked_malloc(int size, alloc_id id) {
    ensure_decided();
    if (size < 0) return nullptr;
    // A size of 0 asks for 1 byte, so null always means failure here.
    if (!tracking_on) return std::malloc(size > 0 ? size : 1);
    allocator_guard guard;
    char* raw = static_cast<char*>(std::malloc(static_cast<size_t>(size) + prefix_size));
    if (!raw) return nullptr;
    std::memcpy(raw, &id, sizeof id);
    counters[id]++;
    // The caller's pointer lies 2 bytes into the heap block, so std::free must not be given it
    // directly.
    return raw + prefix_size;
}

void* tracked_calloc(int size, alloc_id id) {
    void* block = tracked_malloc(size, id);
    if (block && size > 0) std::memset(block, 0, static_cast<size_t>(size));
    return block;
}

void tracked_free(void* block) {
    ensure_decided();
    if (!block) return;
    if (!tracking_on) {
        std::free(block);
        return;
    }
    allocator_guard guard;
    alloc_id id = prefix_of(block);
    // The test keeps a counter at 0 from wrapping to 4,294,967,295.
    if (counters[id] > 0) counters[id]--;
    std::free(static_cast<char*>(block) - prefix_size);
}

void* tracked_realloc(void* block, int new_size, alloc_id id) {
    ensure_decided();
    if (new_size < 0) return nullptr;
    if (!tracking_on) return std::realloc(block, new_size > 0 ? new_size : 1);
    // A null block and a size of 0 are really an allocation and a release, so they go to the
    // functions that keep the counter right.
    if (!block) return tracked_malloc(new_size, id);
    if (new_size == 0) {
        tracked_free(block);
        return nullptr;
    }
    allocator_guard guard;
    // The block keeps the id it was allocated with, so the counter it raised
    // is the one its release lowers.
    char* raw = static_cast<char*>(block) - prefix_size;
    char* moved = static_cast<char*>(std::realloc(raw, static_cast<size_t>(new_size) + prefix_size));
    // On failure the old block is still valid and still counted, so the caller goes on owning it.
    if (!moved) return nullptr;
    return moved + prefix_size;
}

char* tracked_strdup(const char* text, alloc_id id) {
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(tracked_malloc(static_cast<int>(length + 1), id));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

int write_allocation_report(const char* path, const char* title, const int* exclusions,
                            unsigned threshold) {
    if (!tracking_decided || !tracking_on) return 0;
    FILE* f = std::fopen(path, "w");
    if (!f) return 0;
    std::fprintf(f, "%s\n\n", title);
    {
        allocator_guard guard;
        for (int id = 0; id < 65535; id++) {
            bool excluded = false;
            for (const int* e = exclusions; e && *e != -1; e++) {
                if (*e == id) {
                    excluded = true;
                    break;
                }
            }
            if (!excluded && counters[id] > threshold) {
                std::fprintf(f, "Allocator ID=%d left %u unfreed instances.\n", id, counters[id]);
            }
        }
    }
    std::fclose(f);
    return 1;
}

int write_core_allocation_report(const char* base_dir) {
    static const int long_lived[] = {807,  808,   1100,  1101,  1106,  3601, 4600,
                                     4601, 12900, 12901, 12902, 12904, -1};
    char path[MAX_PATH];
    // Both "C:\MAIL" and "C:\MAIL\" give "C:\MAIL\TOLVANE.UMR".
    std::snprintf(path, sizeof path, "%s%sTOLVANE.UMR", base_dir,
                  (*base_dir && base_dir[std::strlen(base_dir) - 1] != '\\') ? "\\" : "");
    // With threshold 1 an id with 1 live block goes unmentioned and one with 2 is listed.
    return write_allocation_report(path, "Tolvane/32 Core Module memory allocation report",
                                   long_lived, 1);
}

unsigned allocation_count(alloc_id id) {
    ensure_decided();
    if (!tracking_on) return 0;
    allocator_guard guard;
    return counters[id];
}

bool allocation_tracking_on() {
    ensure_decided();
    return tracking_on;
}
