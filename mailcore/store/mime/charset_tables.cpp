#include "mailcore/store/mime/charset_tables.h"

#include <windows.h>

#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/resource/charset_lookup.h"

namespace {

constexpr alloc_id kTableId = 2600;
constexpr int kCacheSize = 64;
constexpr int kTableSize = 128;

constexpr int kUnknownSize = 32;

struct cached_charset {
    char name[20];
    unsigned char* table;
};

// Only charsets a directory knows are kept, so names made up by a message
// can never fill the cache. The unknown names seen last are remembered in a
// small ring, so a header that repeats one bogus name does not search the
// directories for every word; more bogus names only push older ones out.
cached_charset g_cache[kCacheSize];
int g_cached = 0;
char g_unknown[kUnknownSize][20];
int g_unknown_next = 0;
SRWLOCK g_lock = SRWLOCK_INIT;

const cached_charset* find_cached(const char* name) {
    for (int i = 0; i < g_cached; ++i)
        if (lstrcmpiA(g_cache[i].name, name) == 0) return &g_cache[i];
    return nullptr;
}

bool known_unknown(const char* name) {
    for (const auto& unknown : g_unknown)
        if (unknown[0] && lstrcmpiA(unknown, name) == 0) return true;
    return false;
}

// The upper half of the engine's 256-byte table, or null.
unsigned char* look_up(const char* name) {
    unsigned length = 0;
    unsigned char* full = lookup_charset_table(name, &length);
    if (!full) return nullptr;
    unsigned char* table = nullptr;
    if (length >= 256 && (table = static_cast<unsigned char*>(tracked_malloc(kTableSize, kTableId))))
        memcpy(table, full + 128, kTableSize);
    tracked_free(full);
    return table;
}

}  // namespace

const unsigned char* charset_table(const char* charset_name) {
    if (!charset_name || !*charset_name) return nullptr;
    // A directory entry holds at most 20 characters: a longer name is in none.
    if (strlen(charset_name) >= sizeof g_cache[0].name) return nullptr;
    AcquireSRWLockShared(&g_lock);
    const cached_charset* hit = find_cached(charset_name);
    const unsigned char* table = hit ? hit->table : nullptr;
    bool unknown = !hit && known_unknown(charset_name);
    ReleaseSRWLockShared(&g_lock);
    if (hit || unknown) return table;

    unsigned char* found = look_up(charset_name);
    AcquireSRWLockExclusive(&g_lock);
    if ((hit = find_cached(charset_name))) {
        // Another thread was quicker; keep its copy.
        tracked_free(found);
        table = hit->table;
    } else if (!found) {
        lstrcpynA(g_unknown[g_unknown_next], charset_name, sizeof g_unknown[0]);
        g_unknown_next = (g_unknown_next + 1) % kUnknownSize;
        table = nullptr;
    } else if (g_cached < kCacheSize) {
        cached_charset& entry = g_cache[g_cached++];
        lstrcpynA(entry.name, charset_name, sizeof entry.name);
        entry.table = found;
        table = found;
    } else {
        table = nullptr;  // cache full: this one charset goes untranslated
        tracked_free(found);
    }
    ReleaseSRWLockExclusive(&g_lock);
    return table;
}

unsigned char* load_charset_table(const char* charset_name) {
    const unsigned char* table = charset_table(charset_name);
    if (!table) return nullptr;
    auto* copy = static_cast<unsigned char*>(tracked_malloc(kTableSize, kTableId));
    if (copy) memcpy(copy, table, kTableSize);
    return copy;
}

void release_charset_tables() {
    AcquireSRWLockExclusive(&g_lock);
    for (int i = 0; i < g_cached; ++i) tracked_free(g_cache[i].table);
    g_cached = 0;
    for (auto& unknown : g_unknown) unknown[0] = '\0';
    g_unknown_next = 0;
    ReleaseSRWLockExclusive(&g_lock);
}
