/*
 * Compacts one folder, or each folder a pattern matches, through the store's own compaction.
 * compact_folder works in a fixed order: finish an earlier committed compaction, read the header
 * to see whether there is enough to recover, run the consistency check, then compact. The
 * v2_compaction_report carries the failing step and the system error back, and the step selects
 * the numbered message.
 */
#include "boxmend/folder_compaction.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "boxmend/folder_check.h"
#include "boxmend/folder_patterns.h"
#include "boxmend/run_state.h"
#include "mailcore/store/formats/version2/version2_compaction.h"
#include "mailcore/store/formats/version2/version2_layout.h"

namespace {

// False when the file can't be opened or is shorter than one header, since fread then returns 0
// whole items.
bool read_folder_header(const char* path, folder_header* header) {
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    bool ok = fread(header, sizeof *header, 1, file) == 1;
    fclose(file);
    return ok;
}

// The new files were committed but could not all be put in place: the next
// -COMPRESS or -REPAIR of the folder finishes the job from them.
void report_unfinished(const v2_compaction_report& report) {
    emit_message(kMessageOrdinary, "#51 Could not remove old folder file. The folder is now in an undefined");
    emit_message(kMessageOrdinary, "#51 state and must be rebuilt using the 'Repair' option. Note that this");
    emit_message(kMessageOrdinary, "#51 error is external, and may indicate a problem with file server rights");
    emit_message(kMessageOrdinary, "#51 in the mailbox directory, or a disk related problem on your system.");
    emit_message(kMessageOrdinary, "#51 - Windows error #%lu", report.system_error);
    char text[513] = "";
    // Inserts are ignored because no arguments are passed for them. If the call fails, text stays
    // empty and the message is still printed.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, report.system_error, 0, text,
                   sizeof text - 1, nullptr);
    // System messages usually end in a line break, which would push the closing quote onto a line
    // of its own.
    for (char* p = text; *p; ++p)
        if (*p == '\r' || *p == '\n') *p = ' ';
    emit_message(kMessageOrdinary, "#51 - \"%s\"", text);
    // Either new file may already have been moved into place, so only those that still exist under
    // their temporary names are reported.
    if (GetFileAttributesA(report.master_temp) != INVALID_FILE_ATTRIBUTES)
        emit_message(kMessageOrdinary, "#51 - the compacted messages are kept in '%s'; -COMPRESS or -REPAIR completes it",
                     report.master_temp);
    if (GetFileAttributesA(report.index_temp) != INVALID_FILE_ATTRIBUTES)
        emit_message(kMessageOrdinary, "#51 - the compacted index is kept in '%s'", report.index_temp);
}

}  // namespace

int compact_folder(const char* path, bool forced) {
    char master[MAX_PATH];
    if (v2_has_extension(path))
        lstrcpynA(master, path, sizeof master);
    else if (!v2_sibling_path(master, sizeof master, path, ".ZFM"))
        return 0;
    // A compaction stopped after its commit is finished before anything
    // looks at the folder; until then index and master do not match.
    v2_compaction_report report{};
    // No compaction has run yet to fill in the report, so on failure the two names are built here
    // for report_unfinished.
    if (!v2_finish_compaction(master, &report.system_error)) {
        v2_new_index_path(report.index_temp, sizeof report.index_temp, master);
        v2_new_master_path(report.master_temp, sizeof report.master_temp, master);
        report_unfinished(report);
        return 0;
    }
    folder_header header;
    if (!read_folder_header(master, &header)) return 0;
    // An unforced call with too few deleted bytes counts as success and skips the consistency
    // check as well.
    if (!forced && header.deleted_bytes < kV2CompactionThreshold) return 1;

    emit_message(kMessageOrdinary, "Compacting folder '%.50s':\r\nPerforming pre-compaction consistency check...",
                 master);
    char text[128];
    // The full path serves as a pattern that matches just this folder. Any code but 0 stops the
    // compaction: a structural fault, a file that isn't found, and also duplicate ids alone (code
    // 9).
    if (check_folders(master, text) != 0) {
        emit_message(kMessageOrdinary, "#017 Could not compact folder because it failed a consistency check.");
        return 0;
    }
    emit_message(kMessageOrdinary, "Now compacting folder to recover space occupied by deleted messages...");
    if (v2_compact_folder(master, true, false, &report)) {
        emit_message(kMessageOrdinary, "Folder '%.50s' successfully compacted.", master);
        return 1;
    }
    // The step says how far the store got. Each case prints its own number, and all of them end in
    // the return of 0 below.
    switch (report.step) {
    // Prints no message of its own; the caller sees only the 0.
    case V2C_NO_HEADER: break;
    case V2C_OPEN_INDEX:
        emit_message(kMessageOrdinary, "#018 Could not open folder index file: check that the folder is not in use.");
        break;
    case V2C_OPEN_MASTER:
        emit_message(kMessageOrdinary, "#019 Could not open folder master file: check that the folder is not in use.");
        break;
    case V2C_STALE_INDEX_TEMP:
        emit_message(kMessageOrdinary, "#020 Could not create a temporary file for compaction.");
        break;
    case V2C_STALE_MASTER_TEMP:
        emit_message(kMessageOrdinary, "#021 Could not create a temporary file (2) for compaction.");
        break;
    case V2C_CREATE_INDEX_TEMP: emit_message(kMessageOrdinary, "#022 Could not open temporary compaction file."); break;
    case V2C_CREATE_MASTER_TEMP:
        emit_message(kMessageOrdinary, "#023 Could not open temporary compaction file (2).");
        break;
    case V2C_WRITE_HEADER:
        emit_message(kMessageOrdinary, "#024 An error occurred writing the folder header during compaction.");
        break;
    // Here the new files had already been written, so the report names those that remain instead
    // of giving a single error line.
    case V2C_REPLACE_FAILED: report_unfinished(report); break;
    default: emit_message(kMessageOrdinary, "#025 An I/O error occurred while compacting the folder."); break;
    }
    return 0;
}

int compact_folders(const char* pattern, bool forced) {
    for_each_folder_file(pattern, [forced](const char* path, const char*) {
        // The result is dropped and the walk goes on, so one folder that fails doesn't keep the
        // others from being compacted.
        compact_folder(path, forced);
        return true;
    });
    return 1;
}
