/*
 * Moves a mailbox in two passes over the same directory filter, and waits for lock files to
 * disappear. The first pass copies nothing: it counts files and bytes and looks for names the
 * destination already has. The second copies and records each finished name, and that list decides
 * what is deleted: the copies after a failure, the sources after success. No source is deleted
 * until the whole second pass has succeeded.
 */
#include "boxmend/mailbox_move.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "boxmend/run_state.h"
#include "mailcore/engine/files/directory_path.h"
#include "mailcore/engine/files/file_copy.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/scan/dir_scan.h"
#include "mailcore/engine/scan/find_files.h"

namespace {

// The comparison ignores case and looks at the last dot only: "a1.cnm" stays, while "a1.cnm.bak"
// and a name without a dot move.
bool stays_in_place(const char* name) {
    if (lstrcmpiA(name, "ZEPHML.INI") == 0 || lstrcmpiA(name, "HOMEBOX.ZF") == 0) return true;
    const char* dot = strrchr(name, '.');
    return dot && lstrcmpiA(dot, ".CNM") == 0;
}

// The plain files of the directory that move, in directory order.
template <typename Visit>
void for_each_moving_file(const char* source, Visit visit) {
    // Both passes of move_mailbox come through here, so the files counted and the files copied are
    // chosen by the same tests.
    char pattern[MAX_PATH];
    if (!join_path(pattern, sizeof pattern, source, "*.*")) return;
    find_record record;
    if (find_first_file(pattern, &record, 0) != 0) return;
    do {
        if (record.attributes & (FA_DIRECTORY | FA_HIDDEN | FA_SYSTEM | FA_DEVICE | FA_OFFLINE)) continue;
        if (stays_in_place(record.name)) continue;
        // A visitor that returns false ends the scan early; leaving by break still reaches
        // find_close, which releases the search.
        if (!visit(record)) break;
    } while (find_next_file(&record) == 0);
    find_close(&record);
}

}  // namespace

int move_mailbox(const char* source, const char* destination) {
    if (path_kind_raw(source) != 2) {
        emit_message(kMessageAlways, "#003 MOVE: source directory does not exist.");
        return -1;
    }
    // The directory is looked up again after the attempt to create it, so the result on disk
    // decides and not the return value of the call.
    if (path_kind_raw(destination) != 2) {
        create_directory_path(destination);
        if (path_kind_raw(destination) != 2) {
            emit_message(kMessageAlways, "#004 MOVE: cannot create destination directory.");
            return -1;
        }
    }
    emit_message(kMessageOrdinary, "Moving mailbox from '%s' to '%s'...", source, destination);
    emit_message(kMessageOrdinary, "Preparing to move data...");

    int count = 0;
    uint64_t bytes = 0;
    std::string clash;
    for_each_moving_file(source, [&](const find_record& record) {
        char target[MAX_PATH];
        if (!join_path(target, sizeof target, destination, record.name) ||
            GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES) {
            clash = record.name;
            return false;
        }
        ++count;
        bytes += record.size;
        return true;
    });
    if (!clash.empty()) {
        // The destination's own file would be lost under the copy.
        emit_message(kMessageAlways, "#004 MOVE: '%.40s' already exists in the destination - move aborted.",
                     clash.c_str());
        return -1;
    }
    // Whole kilobytes, rounded down: 1536 bytes are shown as 1KB.
    emit_message(kMessageOrdinary, "\r\nMoving %d files, %dKB", count, static_cast<int>(bytes / 1024));

    std::vector<std::string> moved;
    std::string failed;
    for_each_moving_file(source, [&](const find_record& record) {
        char from[MAX_PATH], to[MAX_PATH];
        // The destination is checked again just before each copy, because a file may have appeared
        // there since the first pass.
        if (!join_path(from, sizeof from, source, record.name) || !join_path(to, sizeof to, destination, record.name) ||
            GetFileAttributesA(to) != INVALID_FILE_ATTRIBUTES || !copy_file(to, from)) {
            failed = record.name;
            return false;
        }
        moved.push_back(record.name);
        return true;
    });
    if (!failed.empty()) {
        // Only names in the list are taken back, so a destination file that made the copy stop is
        // not deleted.
        for (const std::string& name : moved) {
            char to[MAX_PATH];
            if (join_path(to, sizeof to, destination, name.c_str())) DeleteFileA(to);
        }
        emit_message(kMessageAlways, "#004 MOVE: An error occurred copying '%.40s' - move aborted.", failed.c_str());
        return -1;
    }
    emit_message(kMessageOrdinary, "Cleaning up source directory...");
    // Going by the list and not by a new scan keeps a file that reached the source after the
    // copying: it was never copied.
    for (const std::string& name : moved) {
        char from[MAX_PATH];
        if (join_path(from, sizeof from, source, name.c_str())) DeleteFileA(from);
    }
    Sleep(500);
    emit_message(kMessageOrdinary, "Mailbox successfully moved.");
    return 1;
}

int wait_for_mailbox_locks(const char* directory) {
    char pattern[MAX_PATH];
    if (!join_path(pattern, sizeof pattern, directory, "MAILBOX*.LCK")) return 1;
    // More than ten whole seconds: measured in milliseconds, so the wait
    // never ends early on a clock second that had just begun.
    ULONGLONG started = GetTickCount64();
    // The first look comes before any sleep, so a directory without locks returns at once.
    while (path_kind_raw(pattern) != 0) {
        Sleep(250);
        if (GetTickCount64() - started > 11000) return 0;
    }
    return 1;
}
