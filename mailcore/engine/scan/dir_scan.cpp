/*
 * Runs a filtered directory scan whose state hangs off the caller's record, and answers
 * file-or-directory questions with it. dir_scan_first copies the pattern, derives a name filter
 * and fetches the first entry; dir_scan_next goes on from the same search handle. Both use
 * next_kept, which steps through the system's entries until skipped lets one pass and then fills
 * the record. A failed first call closes the record itself, but a record that reached its end in
 * dir_scan_next still owns its state and needs dir_scan_close.
 */
#include "mailcore/engine/scan/dir_scan.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/scan/system_find.h"

// The pattern is kept for the whole scan because next_system_entry checks each long name against
// it again.
struct dir_scan_state {
    HANDLE handle;
    uint32_t mask;
    uint32_t flags;
    char pattern[MAX_PATH];
    char filter[128];  // empty: no filter
};

namespace {

constexpr alloc_id kDirScanAlloc = 1801;
constexpr uint32_t kHiddenKinds = FA_OFFLINE | FA_DEVICE | FA_DIRECTORY | FA_SYSTEM | FA_HIDDEN;

uint64_t as_u64(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void make_filter(dir_scan_state* state) {
    const char* name = state->pattern;
    for (const char* p = state->pattern; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    }
    // The filter then stays empty, as the state starts zeroed, and skipped compares no name.
    if (!strpbrk(name, "*?")) return;
    // The whole last part is the filter: "MAILBOX?.LCK" must not take any
    // name that merely ends in one character and ".LCK".
    snprintf(state->filter, sizeof state->filter, "%s", name);
    size_t length = strlen(state->filter);
    if (!(state->flags & DSF_SYSTEM_MATCH) && length >= 3 && strcmp(state->filter + length - 3, "*.*") == 0) {
        // Cutting two characters turns "MG*.*" into "MG*", which takes "MG01" as well as
        // "MG01.TXT".
        state->filter[length - 2] = '\0';  // "*.*" also takes names without a dot
    }
}

// With mask 0 an entry with a bit from kHiddenKinds is dropped. With a mask, one shared bit is
// enough to pass, and a plain entry that shares none still passes unless DSF_MASK_ONLY is set.
bool skipped(const dir_scan_state* state, const WIN32_FIND_DATAA& data) {
    uint32_t attributes = data.dwFileAttributes;
    if (state->mask == 0) {
        if (attributes & kHiddenKinds) return true;
    } else if ((attributes & state->mask) == 0 &&
               ((state->flags & DSF_MASK_ONLY) || (attributes & kHiddenKinds))) {
        return true;
    }
    return state->filter[0] && !match_file_name(state->filter, data.cFileName);
}

void fill(dir_scan_record* record, const dir_scan_state* state, const WIN32_FIND_DATAA& data) {
    snprintf(record->name, sizeof record->name, "%s", data.cFileName);
    record->short_name[0] = '\0';
    if (state->flags & DSF_SHORT_NAME) {
        snprintf(record->short_name, sizeof record->short_name, "%s", data.cAlternateFileName);
    }
    record->size = data.nFileSizeLow;
    record->attributes = data.dwFileAttributes;
    dos_write_time(data.ftLastWriteTime, &record->date, &record->time);
    record->creation_time = record->write_time = record->access_time = 0;
    if (state->flags & DSF_FILE_TIMES) {
        record->creation_time = as_u64(data.ftCreationTime);
        record->write_time = as_u64(data.ftLastWriteTime);
        record->access_time = as_u64(data.ftLastAccessTime);
    }
}

bool next_kept(dir_scan_record* record) {
    dir_scan_state* state = record->state;
    WIN32_FIND_DATAA data;
    if (!next_system_entry(&state->handle, state->pattern, &data,
                           [state](const WIN32_FIND_DATAA& entry) { return !skipped(state, entry); })) {
        return false;
    }
    fill(record, state, data);
    return true;
}

// CharUpperA converts a single character when the pointer's high part is zero. The step through
// unsigned char keeps bytes above 127 from being sign-extended into that part.
char upper(char c) {
    return static_cast<char>(reinterpret_cast<uintptr_t>(
        CharUpperA(reinterpret_cast<char*>(static_cast<uintptr_t>(static_cast<unsigned char>(c))))));
}

}  // namespace

int dir_scan_first(const char* pattern, dir_scan_record* record, uint32_t mask, uint32_t flags) {
    record->state = nullptr;
    // A pattern cut to fit would scan another place.
    if (!pattern || strlen(pattern) >= MAX_PATH) return -1;
    auto* state = static_cast<dir_scan_state*>(tracked_calloc(sizeof(dir_scan_state), kDirScanAlloc));
    if (!state) return -1;
    // Marks a search not yet opened; next_system_entry calls FindFirstFileA when it sees this
    // value.
    state->handle = INVALID_HANDLE_VALUE;
    state->mask = mask;
    state->flags = flags;
    snprintf(state->pattern, sizeof state->pattern, "%s", pattern);
    make_filter(state);
    record->state = state;
    if (!next_kept(record)) {
        // The search handle may be open although no entry was kept, so the state cannot simply be
        // freed.
        dir_scan_close(record);
        return -1;
    }
    return 0;
}

int dir_scan_next(dir_scan_record* record) {
    // An invalid handle passed on from here would start the search again instead of ending it.
    if (!record->state || record->state->handle == INVALID_HANDLE_VALUE) return -1;
    return next_kept(record) ? 0 : -1;
}

int dir_scan_close(dir_scan_record* record) {
    dir_scan_state* state = record->state;
    if (!state) return 0;
    if (state->handle != INVALID_HANDLE_VALUE) FindClose(state->handle);
    tracked_free(state);
    record->state = nullptr;
    return 1;
}

int match_file_name(const char* filter, const char* name) {
    // Greedy match with one backtrack point: the last "*" seen.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*filter == '*') {
            star = filter++;
            resume = name;
        } else if (*filter == '?' || (*filter && upper(*filter) == upper(*name))) {
            ++filter;
            ++name;
        } else if (star) {
            // The star takes one more character and the rest of the filter starts over. For
            // "*.LCK" on "A.B.LCK" the first dot fits, "L" fails on "B", and the retry reaches the
            // second dot.
            filter = star + 1;
            name = ++resume;
        } else {
            return 0;
        }
    }
    while (*filter == '*') ++filter;
    // Trailing stars match an empty run, so "MAIL*" takes "MAIL"; other filter characters left
    // over mean no match.
    return *filter == '\0';
}

int path_kind_raw(const char* path) {
    if (!path || !*path) return 0;
    size_t length = strlen(path);
    if (length == 3 && isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        (path[2] == '\\' || path[2] == '/')) {
        // Asked of the root itself rather than by switching the process's
        // current drive, which other threads share.
        char root[4] = {path[0], ':', '\\', '\0'};
        DWORD attributes = GetFileAttributesA(root);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 2 : 0;
    }
    char trimmed[MAX_PATH];
    if (length >= sizeof trimmed) return 0;
    memcpy(trimmed, path, length + 1);
    // FindFirstFile finds nothing for a name that ends in a separator.
    if (length > 3 && (trimmed[length - 1] == '\\' || trimmed[length - 1] == '/')) trimmed[length - 1] = '\0';
    dir_scan_record record;
    // The mask 0x30 admits hidden directories and a hidden file with the archive bit (0x22), while
    // a file with only the hidden bit (0x02) shares nothing with it and is skipped.
    if (dir_scan_first(trimmed, &record, FA_DIRECTORY | FA_ARCHIVE, 0) != 0) return 0;
    int kind = (record.attributes & FA_DIRECTORY) ? 2 : 1;
    dir_scan_close(&record);
    return kind;
}
