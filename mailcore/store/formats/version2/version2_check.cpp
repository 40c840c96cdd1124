/*
 * Walks a folder's index once from front to back, tests each record against its position and
 * against the master file, and stops at the first one that fails. v2_check_folder turns a path
 * into the two file names, v2_check_files does the walk, and fpv2_check_integrity wraps them for
 * the store and turns the code into text. A record's length is not tested, so a message running
 * past the master's end does not show here.
 */
#include "mailcore/store/formats/version2/version2_check.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/formats/version2/version2_file_io.h"
#include "mailcore/store/formats/version2/version2_layout.h"

namespace {

constexpr size_t kIndexWindow = 118 * 2048;

// Ends a check on every path once the handles are declared, so it may be handed
// INVALID_HANDLE_VALUE for a file that was not opened. The record and offset already in the result
// stay, which is how a caller learns where the check stopped.
int finish(v2_check_result* result, int code, HANDLE* master, HANDLE* index) {
    v2_close(master);
    v2_close(index);
    result->code = code;
    return code;
}

}  // namespace

int v2_check_folder(const char* master_path, v2_record_visitor visitor, void* context,
                    v2_check_result* result) {
    v2_check_result ignored;
    if (!result) result = &ignored;
    *result = v2_check_result{};
    char master_name[MAX_PATH], index_name[MAX_PATH];
    if (v2_has_extension(master_path)) {
        lstrcpynA(master_name, master_path, sizeof master_name);
    } else if (!v2_sibling_path(master_name, sizeof master_name, master_path, ".ZFM")) {
        return result->code = V2_CHECK_NO_MASTER;
    }
    // An empty index name leads to V2_CHECK_NO_INDEX further on, but only after the master has
    // opened, so a missing master is reported first.
    if (!v2_sibling_path(index_name, sizeof index_name, master_name, ".ZFI")) index_name[0] = '\0';
    return v2_check_files(master_name, index_name, visitor, context, result);
}

int v2_check_files(const char* master_name, const char* index_name, v2_record_visitor visitor, void* context,
                   v2_check_result* result) {
    v2_check_result ignored;
    if (!result) result = &ignored;
    *result = v2_check_result{};
    HANDLE index = INVALID_HANDLE_VALUE;
    HANDLE master = v2_open_read_only(master_name);
    if (master == INVALID_HANDLE_VALUE) return finish(result, V2_CHECK_NO_MASTER, &master, &index);
    if (index_name[0]) index = v2_open_read_only(index_name);
    if (index == INVALID_HANDLE_VALUE) return finish(result, V2_CHECK_NO_INDEX, &master, &index);

    int64_t master_length = v2_file_length(master);
    int64_t index_length = v2_file_length(index);
    result->master_length = master_length;
    if (master_length < 0 || index_length < 0) return finish(result, V2_CHECK_SEEK, &master, &index);
    // An empty index passes this test and the loop then ends at once, giving V2_CHECK_OK with no
    // records.
    if (index_length % kV2RecordSize != 0) return finish(result, V2_CHECK_INDEX_LENGTH, &master, &index);

    v2_reader records(index, kIndexWindow);
    // The byte before each message is read on its own: messages lie far
    // apart, and a window over the master would read the whole file.
    v2_byte_probe before(master, master_length);
    for (uint32_t i = 0;; ++i) {
        IMESSAGE record;
        long got = records.read_next(&record, sizeof record);
        if (got == 0) break;
        result->record = i;
        if (got != static_cast<long>(sizeof record)) return finish(result, V2_CHECK_INDEX_EOF, &master, &index);
        result->offset = record.offset;
        // The expected number is cut to 16 bits and so wraps: record 65,536 must carry 0 and
        // record 65,537 must carry 1.
        if (record.record_number != static_cast<uint16_t>(i))
            return finish(result, V2_CHECK_NUMBERING, &master, &index);
        if (record.offset < kV2HeaderSize || record.offset > master_length)
            return finish(result, V2_CHECK_LOCATION, &master, &index);
        // The first message follows the header, so no end mark is expected before it. The range
        // test above also keeps offset - 1 from going below zero.
        if (i > 0) {
            char byte = 0;
            int read = before.read(record.offset - 1, &byte);
            if (read < 0) return finish(result, V2_CHECK_SEEK, &master, &index);
            if (read == 1 && byte != kV2MessageEnd)
                return finish(result, V2_CHECK_NO_MESSAGE_END, &master, &index);
        }
        result->records = i + 1;
        if (visitor) visitor(&record, i, context);
    }
    return finish(result, V2_CHECK_OK, &master, &index);
}

int fpv2_check_integrity(const char* directory, const folder_record* folder, char* text) {
    // Indexed by v2_check_code, so the order must follow the enum's values 0 to 8.
    static const char* const kTexts[] = {
        "Folder checks out OK.",
        "Error opening folder master file.",
        "** Error opening folder index file.",
        "** Index file length is invalid.",
        "** Unexpected EOF encountered in index file.",
        "** Index numbering sequence is invalid.",
        "** Index indicates invalid master file location.",
        "Seek failure in master file.",
        "** Probable invalid offset in index record.",
    };
    // One byte longer than the field, so a name that fills the field completely still gets a
    // terminator.
    char name[sizeof folder->file_name + 1];
    memcpy(name, folder->file_name, sizeof folder->file_name);
    name[sizeof folder->file_name] = '\0';
    char path[MAX_PATH];
    int code = V2_CHECK_NO_MASTER;
    if (join_path(path, sizeof path, directory, name)) {
        // An open folder's stream is flushed so the check sees every byte;
        // the check opens its own read-only handles beside it.
        if ((folder->flags & FOLDER_OPEN) && folder->open_file) fflush(static_cast<FILE*>(folder->open_file));
        code = v2_check_folder(path, nullptr, nullptr, nullptr);
    }
    if (text) lstrcpynA(text, kTexts[code], 51);
    return code == V2_CHECK_NO_INDEX ? -2 : code;
}
