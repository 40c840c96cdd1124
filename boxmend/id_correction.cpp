/*
 * Gives new ids to records whose id another record in the same folder already holds.
 * fix_folder_ids loads the whole index into memory, counts every id in an id_census, then walks
 * the records once and lets make_unique_id renew one of each clashing pair. The index is replaced
 * only after all corrections have succeeded, and the UID mapping file is deleted only after that.
 */
#include "boxmend/id_correction.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "boxmend/folder_patterns.h"
#include "boxmend/run_state.h"
#include "common/files/file_replace.h"
#include "mailcore/engine/random/core_random.h"
#include "mailcore/store/formats/version2/version2_compaction.h"
#include "mailcore/store/formats/version2/version2_layout.h"
#include "mailcore/store/formats/version2/version2_records.h"

namespace {

// Bounds the search for a free id, so that make_unique_id fails in the end instead of looping for
// ever.
constexpr int kIdAttempts = 30;

// The form in which ids are compared: ab12.cnm and AB12.CNM give the same key. Only a to z are
// folded, and the length is bounded because the field may lack a NUL.
std::string id_key(const char* id) {
    std::string key(id, strnlen(id, sizeof IMESSAGE::id));
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// How many records hold each id, ignoring case; a new id must hold none.
struct id_census {
    // An entry is erased when its count falls to 0, so taken need only ask whether the key exists.
    std::unordered_map<std::string, int> holders;
    void add(const char* id) { ++holders[id_key(id)]; }
    void remove(const char* id) {
        auto it = holders.find(id_key(id));
        if (it != holders.end() && --it->second == 0) holders.erase(it);
    }
    bool taken(const char* id) const { return holders.count(id_key(id)) != 0; }
};

// Runs on across ids and folders. Added to each random value, it makes a generator that repeats a
// value still yield a different character.
unsigned g_draws = 0;

// Eight characters and ".CNM".
bool make_unique_id(IMESSAGE& record, id_census& census) {
    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        char id[14] = {};
        for (int k = 0; k < 8; ++k) id[k] = kV2IdAlphabet[(static_cast<unsigned>(next_random()) + g_draws++) % 36];
        // Copies the closing NUL too: 8 characters, 4 for the suffix and the NUL are the 13 bytes
        // stored in the record below.
        memcpy(id + 8, ".CNM", 5);
        if (census.taken(id)) continue;
        // The old id must leave the census before it is overwritten, since it is the key to its
        // own entry.
        census.remove(record.id);
        memcpy(record.id, id, 13);
        census.add(record.id);
        return true;
    }
    return false;
}

// The caller has made sure that length is a whole number of records. Reading goes in pieces of at
// most 16 MB, and a read of 0 bytes before length is reached counts as an error.
bool load_index(HANDLE file, std::vector<IMESSAGE>& records, int64_t length) {
    try {
        records.resize(static_cast<size_t>(length / kV2RecordSize));
    } catch (...) {
        emit_message(kMessageOrdinary, "#040 Memory allocation error while loading folder index.");
        return false;
    }
    char* to = reinterpret_cast<char*>(records.data());
    int64_t done = 0;
    while (done < length) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(length - done > (1 << 24) ? (1 << 24) : length - done);
        if (!ReadFile(file, to + done, want, &got, nullptr) || got == 0) {
            emit_message(kMessageOrdinary, "#041 File read error while loading folder index.");
            return false;
        }
        done += got;
    }
    return true;
}

}  // namespace

int fix_folder_ids(const char* path) {
    char index[MAX_PATH], master[MAX_PATH], mapping[MAX_PATH];
    if (!v2_sibling_path(index, sizeof index, path, ".ZFI") || !v2_sibling_path(master, sizeof master, path, ".ZFM") ||
        !v2_sibling_path(mapping, sizeof mapping, path, ".ZNM")) {
        emit_message(kMessageOrdinary, "#039 Could not open the specified folder's existing index file.");
        return -1;
    }
    // A committed compaction is finished first; otherwise the ids would be corrected in an index
    // that is about to be replaced. If that fails, the index isn't opened at all and the same
    // message covers both cases.
    HANDLE file = v2_finish_compaction(master, nullptr)
                      ? CreateFileA(index, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr)
                      : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) {
        emit_message(kMessageOrdinary, "#039 Could not open the specified folder's existing index file.");
        return -1;
    }
    LARGE_INTEGER size;
    std::vector<IMESSAGE> records;
    // A failed size query becomes -1 and ends in the invalid size message below.
    int64_t length = GetFileSizeEx(file, &size) ? size.QuadPart : -1;
    bool loaded = false;
    if (length == 0) {
        CloseHandle(file);
        emit_message(kMessageOrdinary, "Folder contains no messages - nothing to do.");
        return 0;
    }
    if (length < 0 || length % kV2RecordSize != 0)
        emit_message(kMessageOrdinary, "#045 Folder index is an invalid size - aborting.");
    else
        loaded = load_index(file, records, length);
    // Closed before the index is replaced: this handle doesn't share delete access, so renaming
    // over the file would fail while it is open.
    CloseHandle(file);
    if (!loaded) return -1;

    id_census census;
    // All ids are counted before any is drawn, so a new id can't clash with a record further on.
    for (const IMESSAGE& record : records) census.add(record.id);
    // The record that holds each id so far; a later equal id is a duplicate.
    std::unordered_map<std::string, size_t> holder;
    int corrections = 0;
    for (size_t k = 0; k < records.size(); ++k) {
        // emplace leaves an existing entry alone; fresh is then false and the entry names the
        // record that holds the id.
        auto [it, fresh] = holder.emplace(id_key(records[k].id), k);
        if (fresh) continue;
        size_t j = it->second;
        // The later record normally gets the new id. If records 3 and 7 share one and only 7 has
        // kV2KeepId, record 3 is renewed instead; if both have it, 7 is renewed.
        bool renew_earlier = (records[k].flags & kV2KeepId) && !(records[j].flags & kV2KeepId);
        size_t renewed = renew_earlier ? j : k;
        if (!make_unique_id(records[renewed], census)) {
            // 42: the later record was free to change; 43: the earlier one was to change; 44: both
            // carry the keep flag. Nothing has been written yet, so the index on disk is
            // unchanged.
            int number = !(records[k].flags & kV2KeepId) ? 42 : renew_earlier ? 43 : 44;
            emit_message(kMessageOrdinary, "#%03d Could not create unique ID for message.", number);
            return -1;
        }
        ++corrections;
        // The entry is updated before the emplace, which may rehash the map and make the iterator
        // invalid.
        if (renew_earlier) {
            it->second = k;  // the later record keeps the id
            holder.emplace(id_key(records[j].id), j);
        } else {
            holder.emplace(id_key(records[k].id), k);
        }
    }
    const char* name = v2_file_part(path);
    if (corrections == 0) {
        emit_message(kMessageOrdinary, "No ID corrections were required in folder '%s'.", name);
        return 0;
    }
    file_replacement replacement{};
    bool written = begin_file_replacement(&replacement, index, "wb") &&
                   fwrite(records.data(), kV2RecordSize, records.size(), replacement.stream) == records.size();
    if (!written) {
        // Without a stream the replacement never began and there is nothing to abandon.
        if (replacement.stream) abandon_file_replacement(&replacement);
    } else {
        written = commit_file_replacement(&replacement) == 1;
    }
    if (!written) {
        emit_message(kMessageOrdinary, "#041 File write error saving index - you will need to rebuild this folder.");
        return -1;
    }
    emit_message(kMessageOrdinary, "Made %d ID corrections to folder '%s'.", corrections, name);
    // Reached only when new ids are in place, so a run without corrections or with a failed write
    // keeps the mapping file.
    DWORD attributes = GetFileAttributesA(mapping);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        emit_message(kMessageOrdinary, "TolvaneI UID mapping file '%s' is now invalid - removing it.",
                     v2_file_part(mapping));
        DeleteFileA(mapping);
    }
    return corrections;
}

int fix_ids_in_folders(const char* pattern) {
    int matched = for_each_folder_file(pattern, [](const char* path, const char* name) {
        emit_message(kMessageOrdinary, "Correcting IDs in '%s'...", name);
        // Only a negative result is an error; 0 or more is the number of corrections. The walk
        // goes on either way.
        if (fix_folder_ids(path) < 0)
            emit_message(kMessageOrdinary, "** Errors occurred while checking message IDs.");
        else
            emit_message(kMessageOrdinary, "** ID checking and correction completed without errors. **");
        return true;
    });
    if (matched == 0) emit_message(kMessageOrdinary, "#041 No matching folder files found.");
    return 1;
}
