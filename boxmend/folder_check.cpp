/*
 * Runs the store's version 2 check on one folder, or on each folder a pattern matches, and turns
 * the result code into a numbered text. The store calls note_id with index records during the
 * check, and a duplicate_scan on check_folder's stack collects what it sees. Duplicate ids become
 * the result only when the store's own check found nothing wrong. check_folders prints the
 * progress and stops at the first fault, so its code and text belong to the last folder it looked
 * at.
 */
#include "boxmend/folder_check.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "boxmend/folder_patterns.h"
#include "boxmend/run_state.h"
#include "mailcore/store/formats/version2/version2_check.h"
#include "mailcore/store/formats/version2/version2_compaction.h"
#include "mailcore/store/formats/version2/version2_layout.h"

namespace {

// Indexed by the result code, so the order must stay in step with the V2_CHECK_ values; entry 0 is
// the text for a sound folder.
const char* const kCheckTexts[10] = {
    "No problems were encountered in this folder",
    "Error opening folder master file",
    "Error opening folder index file",
    "Index file length not multiple of IMESSAGE size",
    "Unexpected EOF encountered in index file",
    "IMESSAGE numbering sequence is invalid in index",
    "Location indicated in master file is out of bounds",
    "Seek failure in master file",
    "Character before start of message is not Ctrl+Z.",
    "Folder contains messages with non-unique IDs",
};
// Set by check_folder, not by the store's check. It keeps to the code + 8 numbering of the other
// faults: 9 + 8 gives the 17 printed for it.
constexpr int kDuplicateIds = 9;

// Ids are compared as the IMAP module sees them here: case-sensitively.
struct duplicate_scan {
    std::unordered_set<std::string> seen;
    // Counts the records after the first holder of an id: three records with one id make 2.
    int duplicates = 0;
};

// The per-record callback of the store's check; context is check_folder's duplicate_scan. The
// length is bounded because an id may fill its field without a closing NUL.
void note_id(const IMESSAGE* record, uint32_t, void* context) {
    auto* scan = static_cast<duplicate_scan*>(context);
    std::string id(record->id, strnlen(record->id, sizeof record->id));
    if (scan->seen.insert(id).second) return;
    // The old count is tested, so this line is printed once, ahead of the first warning.
    if (scan->duplicates++ == 0) emit_message(kMessageOrdinary, "%s", "");
    emit_message(kMessageOrdinary, "Warning: message %d has non-unique ID part (%s)", record->record_number,
                 id.c_str());
}

}  // namespace

int check_folder(const char* path, char* text) {
    duplicate_scan scan;
    v2_check_result result;
    // A compaction stopped after its commit has put its new index in place
    // (or not yet) beside the old master file: the folder is the committed
    // files, which the next -COMPRESS, -REPAIR or open by the server puts in
    // place. The check holds those against each other and changes nothing.
    char master[MAX_PATH], index[MAX_PATH];
    int code;
    // When this is true, master and index hold the names of the committed files, and those are
    // checked in place of the folder's own pair.
    if (v2_pending_compaction(path, master, index, sizeof master)) {
        emit_message(kMessageOrdinary, "Note: a compaction of this folder was stopped before it was complete; "
                                       "-COMPRESS or -REPAIR completes it.");
        emit_message(kMessageOrdinary, "Checking the compacted folder ('%s', '%s')...", v2_file_part(master),
                     v2_file_part(index));
        code = v2_check_files(master, index, note_id, &scan, &result);
    } else {
        code = v2_check_folder(path, note_id, &scan, &result);
    }
    // The result names the message whose start was tested, but the missing Ctrl+Z is the last byte
    // of the message before it, hence both subtractions: record 5 at offset 601 is reported as
    // message 4, offset 600.
    if (code == V2_CHECK_NO_MESSAGE_END)
        emit_message(kMessageOrdinary, "Message %d: expected Ctrl+Z at offset %ld.", static_cast<int>(result.record) - 1,
                     static_cast<long>(result.offset) - 1);
    // A structural fault outranks duplicates, so code 9 tells the caller that the index and master
    // file otherwise agree.
    if (code == V2_CHECK_OK && scan.duplicates > 0) code = kDuplicateIds;
    if (text) {
        if (code == V2_CHECK_NO_MASTER)
            snprintf(text, 128, "#009 %s\r\n", kCheckTexts[code]);
        else if (code == V2_CHECK_NO_INDEX)
            snprintf(text, 128, "#010 %s\r\n", kCheckTexts[code]);
        else if (code == kDuplicateIds)
            snprintf(text, 128, "#%03d Folder contains %d messages with non-unique IDs", 17, scan.duplicates);
        else if (code > 0)
            snprintf(text, 128, "#%03d %s\r\n", code + 8, kCheckTexts[code]);
        else
            snprintf(text, 128, "%s\r\n", kCheckTexts[0]);
    }
    return code;
}

int check_folders(const char* pattern, char* text) {
    // Stays 1 when no folder is visited, so a caller that tests for 0 treats "nothing matched" as
    // a failure.
    int last = 1;
    int matched = for_each_folder_file(pattern, [&](const char* path, const char* name) {
        emit_message(kMessageOrdinary, "Checking '%s'...", name);
        // A buffer of its own, because the text is printed below even when the caller passes null.
        char result[128];
        last = check_folder(path, result);
        if (text) lstrcpynA(text, result, 128);
        if (last > 0) {
            emit_message(kMessageOrdinary, "!! Found internal consistency error:");
            emit_message(kMessageOrdinary, "%.60s", result);
            if (last == kDuplicateIds) {
                emit_message(kMessageOrdinary, "** Note **");
                emit_message(kMessageOrdinary, "Non-unique IDs are only a problem if you access this folder via IMAP.");
                emit_message(kMessageOrdinary, "You can fix non-unique IDs using the 'Fix IDs' tab without otherwise");
                emit_message(kMessageOrdinary, "altering or rebuilding the folder.");
            }
            // Ends the walk here, so that last and text keep describing the faulty folder and are
            // not overwritten by the next one.
            return false;
        }
        emit_message(kMessageOrdinary, "Folder appears OK - no consistency errors encountered.");
        return true;
    });
    if (matched == 0) {
        emit_message(kMessageOrdinary, "#041 No matching folder files found.");
        return 1;
    }
    return last;
}
