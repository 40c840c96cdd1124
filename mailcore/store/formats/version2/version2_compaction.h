// Squeezing deleted messages out of a version-2 folder. The live messages and
// their records are copied into two new files beside the folder; only when
// both are complete and on disk does a commit marker appear, after which the
// new files replace the index and the master file by rename. A run stopped at
// any moment leaves either the old folder (no marker: the new files are
// discarded) or a committed one that v2_finish_compaction completes, so no
// message is ever lost, doubled or left under a name nobody knows.
#pragma once

#include <cstdint>

// Where a compaction stopped.
enum v2_compaction_step : int {
    V2C_DONE = 0,
    V2C_NOTHING_TO_DO,   // unforced and too few deleted bytes
    V2C_NO_HEADER,       // the master file's header could not be read
    V2C_CHECK_FAILED,    // the folder failed the integrity check
    V2C_OPEN_INDEX,      // in use by another program, or missing
    V2C_OPEN_MASTER,
    V2C_STALE_INDEX_TEMP,   // a new-index file left over could not be removed
    V2C_STALE_MASTER_TEMP,  // likewise for the new master
    V2C_CREATE_INDEX_TEMP,
    V2C_CREATE_MASTER_TEMP,
    V2C_WRITE_HEADER,
    V2C_IO_ERROR,        // read or write failure; the folder is as it was
    V2C_REPLACE_FAILED,  // committed, but the master file could not be replaced yet
};

struct v2_compaction_report {
    int step;
    int check_code;              // with V2C_CHECK_FAILED
    unsigned long system_error;  // of the failing system call, 0 when none
    uint32_t kept;               // messages in the compacted folder
    uint32_t dropped;            // deleted messages removed
    char index_temp[260];        // the new files' names, for the messages
    char master_temp[260];
};

// Compacts the folder of the master path (".ZFM" added when it has no
// extension). Unforced, a folder with 24000 or fewer deleted bytes is left
// alone. With run_check the folder must pass v2_check_folder first (callers
// that report the check themselves run it before and pass false). Each kept
// message is copied without its trailing Ctrl+Z bytes and followed by
// exactly one; its record gets the new offset, number and length. 1 done or
// nothing to do, 0 failed (the report says where).
int v2_compact_folder(const char* master_path, bool forced, bool run_check, v2_compaction_report* report);

// Completes or discards what an earlier compaction (or index rebuild) left:
// committed new files replace the old ones; uncommitted ones are deleted.
// 1 when the folder is whole (or nothing was left), 0 when a committed file
// still cannot be put in place (system error in *error when not null).
int v2_finish_compaction(const char* master_path, unsigned long* error);

// True when a compaction of the folder was committed but not completed (it
// was stopped between its renames, or a rename failed). The folder is then
// the committed files: their paths go into master_out and index_out (the
// new files where they are not renamed yet, else the folder's own names).
// Nothing is changed.
bool v2_pending_compaction(const char* master_path, char* master_out, char* index_out, size_t size);

// The names of the new files and the commit marker beside a folder:
// the master path's stem with ".ZI$", ".ZM$" and ".ZC$". Null when too long.
char* v2_new_index_path(char* out, size_t size, const char* master_path);
char* v2_new_master_path(char* out, size_t size, const char* master_path);
char* v2_commit_marker_path(char* out, size_t size, const char* master_path);

// The store's entry: the folder in the directory, forced or not. 1/0.
struct folder_record;
int fpv2_compact_folder(const char* directory, folder_record* folder, int forced);
