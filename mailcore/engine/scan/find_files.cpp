/*
 * Walks a directory under DOS attribute rules, or delivers a volume label as a single entry. The
 * handle in find_state doubles as a marker of the scan's phase, and find_next_file and find_close
 * branch on it before they touch the system's search. Entries come through next_system_entry,
 * which checks the long name, with wanted as the attribute test. A scan that has run out in
 * find_next_file keeps its handle until find_close.
 */
#include "mailcore/engine/scan/find_files.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/scan/system_find.h"

struct find_state {
    HANDLE handle;  // kBeforeFirst, kLabelDelivered or a search handle
    uint32_t mask;
    char pattern[MAX_PATH];
};

namespace {

constexpr alloc_id kFindStateAlloc = 1800;
const HANDLE kBeforeFirst = INVALID_HANDLE_VALUE;
// Differs from INVALID_HANDLE_VALUE, which is -1, so a delivered label is not taken for a search
// still to be opened.
const HANDLE kLabelDelivered = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
constexpr uint32_t kSpecialBits = FA_HIDDEN | FA_SYSTEM | FA_DIRECTORY;

// One shared special bit is enough: a hidden directory (0x12) passes with mask 0x10 although
// hidden entries were not asked for. Read-only and archive bits play no part.
bool wanted(uint32_t attributes, uint32_t mask) {
    uint32_t special = attributes & kSpecialBits;
    return special == 0 || (special & mask) != 0;
}

void fill(find_record* record, const WIN32_FIND_DATAA& data) {
    record->size = data.nFileSizeLow;
    record->attributes = data.dwFileAttributes;
    dos_write_time(data.ftLastWriteTime, &record->date, &record->time);
    snprintf(record->name, sizeof record->name, "%s", data.cFileName);
}

// Next wanted entry from the system's search; false at the end.
bool next_wanted(find_state* state, find_record* record) {
    WIN32_FIND_DATAA data;
    uint32_t mask = state->mask;
    if (!next_system_entry(&state->handle, state->pattern, &data,
                           [mask](const WIN32_FIND_DATAA& entry) { return wanted(entry.dwFileAttributes, mask); })) {
        return false;
    }
    fill(record, data);
    return true;
}

}  // namespace

int find_first_file(const char* pattern, find_record* record, uint32_t mask) {
    record->state = nullptr;
    auto* state = static_cast<find_state*>(tracked_calloc(sizeof(find_state), kFindStateAlloc));
    if (!state) return -1;
    state->handle = kBeforeFirst;
    state->mask = mask;
    snprintf(state->pattern, sizeof state->pattern, "%s", pattern);
    record->state = state;
    // The label bit overrides the rest of the mask: no file entries are searched for.
    if (mask & FA_VOLUME_LABEL) {
        const char* label = get_volume_label(pattern);
        if (!label) {
            find_close(record);
            return -1;
        }
        record->size = 0;
        record->attributes = FA_VOLUME_LABEL;
        record->time = record->date = 0;
        snprintf(record->name, sizeof record->name, "%s", label);
        // Makes the next find_next_file report the end, since there is just one label to deliver.
        state->handle = kLabelDelivered;
        return 0;
    }
    if (!next_wanted(state, record)) {
        // Also releases a search handle that was opened but gave no wanted entry.
        find_close(record);
        return -1;
    }
    return 0;
}

int find_next_file(find_record* record) {
    find_state* state = record->state;
    if (!state || state->handle == kLabelDelivered || state->handle == kBeforeFirst) return -1;
    return next_wanted(state, record) ? 0 : -1;
}

int find_close(find_record* record) {
    find_state* state = record->state;
    if (!state) return 0;
    // The two markers are not search handles and must not reach FindClose.
    if (state->handle != kBeforeFirst && state->handle != kLabelDelivered) FindClose(state->handle);
    tracked_free(state);
    record->state = nullptr;
    return 1;
}

const char* get_volume_label(const char* path) {
    thread_local char label[MAX_PATH + 1];
    char full[MAX_PATH];
    char* file_part = nullptr;
    DWORD length = GetFullPathNameA(path && *path ? path : ".", sizeof full, full, &file_part);
    // When the buffer is too small GetFullPathNameA answers the size it needs, so a length at or
    // above the buffer size means full holds no usable path.
    if (length == 0 || length >= sizeof full) return nullptr;
    char root[MAX_PATH];
    if (full[0] == '\\' && full[1] == '\\') {
        // \\server\share\ : the root ends after the share component.
        const char* server_end = strchr(full + 2, '\\');
        const char* share_end = server_end ? strchr(server_end + 1, '\\') : nullptr;
        // For "\\srv\vol\mail" the length stops before the third single backslash, and the root
        // becomes "\\srv\vol\". Without a further backslash the whole text is the share.
        size_t root_length = share_end ? static_cast<size_t>(share_end - full) : strlen(full);
        snprintf(root, sizeof root, "%.*s\\", static_cast<int>(root_length), full);
    } else {
        // Takes drive letter and colon, "C:\MAIL" giving "C:\"; GetVolumeInformationA wants the
        // closing backslash.
        snprintf(root, sizeof root, "%.2s\\", full);
    }
    if (!GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0)) return nullptr;
    return label;
}
