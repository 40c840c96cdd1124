// Loading the queue directory at start. Jobs whose control files were still
// being written when the core stopped carry the temporary .QCL name and are
// cleared away; a control file that cannot be trusted is set aside (renamed
// to .QCX and reported), never deleted and never loaded.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/queue/job_internal.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_lists.h"
#include "mailcore/engine/queue/queue_lock.h"
#include "mailcore/engine/queue/queue_messages.h"
#include "mailcore/engine/queue/queue_names.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/queue/queue_stream.h"
#include "mailcore/engine/scan/long_name_match.h"

namespace {

struct control_file_scan {
    HANDLE find;
    WIN32_FIND_DATAA entry;
    bool pending;  // entry holds a match not yet handed out
    const char* pattern;
};

bool open_control_file_scan(control_file_scan* scan, const char* pattern) {
    char path[QUEUE_PATH_SIZE];
    scan->pattern = pattern;
    scan->find = FindFirstFileA(queue_file_path(path, pattern), &scan->entry);
    scan->pending = scan->find != INVALID_HANDLE_VALUE;
    return scan->pending;
}

// Next plain file of the scan, or null at the end.
const char* next_control_file(control_file_scan* scan) {
    while (scan->pending || (scan->find != INVALID_HANDLE_VALUE &&
                             FindNextFileA(scan->find, &scan->entry))) {
        scan->pending = false;
        if (!(scan->entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            long_name_matches(scan->pattern, scan->entry.cFileName)) {
            return scan->entry.cFileName;
        }
    }
    return nullptr;
}

void end_control_file_scan(control_file_scan* scan) {
    if (scan->find != INVALID_HANDLE_VALUE) FindClose(scan->find);
    scan->find = INVALID_HANDLE_VALUE;
}

// Deletes every temporary control file and the data file reserved with it,
// and the half-made copies of a message replacement.
void clear_unfinished_jobs() {
    control_file_scan scan;
    open_control_file_scan(&scan, "*.QDT");
    while (const char* name = next_control_file(&scan)) {
        char path[QUEUE_PATH_SIZE];
        DeleteFileA(queue_file_path(path, name));
    }
    end_control_file_scan(&scan);
    open_control_file_scan(&scan, "*.QCL");
    while (const char* name = next_control_file(&scan)) {
        char path[QUEUE_PATH_SIZE], other[JOB_NAME_SIZE];
        DeleteFileA(queue_file_path(path, name));
        replace_extension(other, name, ".QCF");
        if (!queue_file_exists(other)) {
            replace_extension(other, name, ".QDF");
            DeleteFileA(queue_file_path(path, other));
        }
    }
    end_control_file_scan(&scan);
    // A data file is reserved (empty) before its control file is made: a
    // stop in between leaves it with no job at all. A data file with text
    // but no job is some message all the same, and stays.
    open_control_file_scan(&scan, "*.QDF");
    while (const char* name = next_control_file(&scan)) {
        if (scan.entry.nFileSizeLow != 0 || scan.entry.nFileSizeHigh != 0) continue;
        char other[JOB_NAME_SIZE], path[QUEUE_PATH_SIZE];
        bool owned = false;
        for (const char* extension : {".QCF", ".QCL", ".QCX", ".QCK"}) {
            replace_extension(other, name, extension);
            owned = owned || queue_file_exists(other);
        }
        if (!owned) DeleteFileA(queue_file_path(path, name));
    }
    end_control_file_scan(&scan);
}

// Reads a whole control file into job (state, dates, counts) and says what,
// if anything, makes it unusable.
bool read_next_control_file(const char* name, job_record* job, char* reason, int reason_size) {
    char path[QUEUE_PATH_SIZE], line[BLOCK_LINE_SIZE];
    queue_stream* s = qs_open(queue_file_path(path, name), QS_READ_ONLY, ALLOC_JOB_STREAM);
    if (!s) {
        std::snprintf(reason, reason_size, "cannot be read (error %lu)",
                      static_cast<unsigned long>(GetLastError()));
        return false;
    }
    bool ok = true;
    int n = qs_read_line(s, line, sizeof line, true);
    if (n < 0 || !parse_status_line(line, job)) {
        std::snprintf(reason, reason_size, n <= 0 ? "control file is empty" : "no valid status line");
        ok = false;
    }
    bool header = true, in_block = false, last_line_whole = n > 0 && line[n - 1] == '\n';
    int blocks = 0;
    char data_name[JOB_NAME_SIZE] = "";
    while (ok && (n = qs_read_line(s, line, sizeof line, true)) >= 0) {
        last_line_whole = n > 0 && line[n - 1] == '\n';
        strip_line_end(line);
        if (line_has_tag(line, "BA:")) {
            if (in_block) break;
            header = false;
            in_block = true;
            ++blocks;
        } else if (line_has_tag(line, "EA:")) {
            in_block = false;
        } else if (header && line_has_tag(line, "OS:")) {
            const char* p = line + 3;
            while (*p == ' ' || *p == '\t') ++p;
            parse_packed_date_text(p, &job->submitted);
        } else if (header && line_has_tag(line, "DF:")) {
            copy_trimmed(data_name, line[3] ? line + 4 : "", 19);
        }
    }
    qs_close(s);
    if (!ok) return false;
    if (in_block || !last_line_whole || blocks < job->recipients) {
        std::snprintf(reason, reason_size, "control file cut short (%d of %d recipients)", blocks,
                      job->recipients);
        return false;
    }
    if (!data_name[0] || !queue_file_exists(data_name)) {
        std::snprintf(reason, reason_size, "data file %s missing", data_name[0] ? data_name : "(none named)");
        return false;
    }
    return true;
}

void set_aside(const char* name, const char* reason) {
    char from[QUEUE_PATH_SIZE], to[QUEUE_PATH_SIZE], aside[JOB_NAME_SIZE], diag[JOB_NAME_SIZE];
    replace_extension(aside, name, ".QCX");
    queue_file_path(from, name);
    queue_file_path(to, aside);
    if (MoveFileA(from, to)) {
        queue_message(10, "Queue: damaged job %s set aside as %s: %s", from, aside, reason);
    } else {
        queue_message(10, "Queue: damaged job %s not loaded (could not rename it, error %lu): %s",
                      from, static_cast<unsigned long>(GetLastError()), reason);
    }
    // Leave the reason beside the files for whoever repairs them.
    replace_extension(diag, name, ".QJD");
    char text[512];
    std::snprintf(text, sizeof text, "Set aside at start: %s\r\n", reason);
    append_queue_text(queue_file_path(to, diag), text);
}

// Reads one control file and adds its job to the list of its type (taking
// the queue lock unless the caller holds it): 1. A file that cannot be
// trusted is set aside: 0. Memory ran out: -1.
int load_control_file(int type, const char* name, bool lock_held) {
    auto* job = static_cast<job_record*>(tracked_calloc(sizeof(job_record), ALLOC_JOB_LOADED));
    if (!job) return -1;
    char reason[200];
    if (!read_next_control_file(name, job, reason, sizeof reason)) {
        tracked_free(job);
        set_aside(name, reason);
        return 0;
    }
    job->queue_type = type;
    lstrcpynA(job->control_name, name, JOB_NAME_SIZE);
    replace_extension(job->diag_name, name, ".QJD");
    job->flags_pos = job->block_pos = job->addresses_pos = job->state_pos = job->diag_pos = -1;
    bool added;
    if (lock_held) {
        added = dlist_append(job_list(type), job, ALLOC_JOB_LOADED) != nullptr;
    } else {
        queue_lock_guard lock;
        added = dlist_append(job_list(type), job, ALLOC_JOB_LOADED) != nullptr;
    }
    if (!added) tracked_free(job);
    return added ? 1 : -1;
}

struct named_control_file {
    int type;
    std::string name;
};

std::vector<named_control_file> control_files_of_queue() {
    std::vector<named_control_file> files;
    for (int type : {QUEUE_CORE, QUEUE_OUTGOING}) {
        char pattern[16];
        std::snprintf(pattern, sizeof pattern, "M%c*.QCF", queue_type_letter(type));
        control_file_scan scan;
        open_control_file_scan(&scan, pattern);
        while (const char* name = next_control_file(&scan)) files.push_back({type, name});
        end_control_file_scan(&scan);
    }
    return files;
}

// Clears what an interrupted run left and notes the names in use, so that
// new jobs may be made at once; the jobs themselves are not loaded yet.
void prepare_queue() {
    clear_job_lists();
    reset_scan_bookkeeping();
    clear_unfinished_jobs();
    age_out_kept_jobs();
    note_queue_directory_names();
}

HANDLE loader_thread = nullptr;
volatile LONG loader_stop = 0;

DWORD WINAPI load_in_background(void* parameter) {
    auto* files = static_cast<std::vector<named_control_file>*>(parameter);
    for (const named_control_file& file : *files) {
        if (loader_stop || load_control_file(file.type, file.name.c_str(), false) < 0) break;
    }
    delete files;
    return 0;
}

void stop_loader() {
    if (!loader_thread) return;
    InterlockedExchange(&loader_stop, 1);
    WaitForSingleObject(loader_thread, INFINITE);
    CloseHandle(loader_thread);
    loader_thread = nullptr;
}

}  // namespace

int queue_startup() {
    stop_loader();
    queue_lock_guard lock;
    prepare_queue();
    int loaded = 0;
    for (const named_control_file& file : control_files_of_queue()) {
        int result = load_control_file(file.type, file.name.c_str(), true);
        if (result < 0) break;
        loaded += result;
    }
    return loaded;
}

int queue_startup_in_background() {
    stop_loader();
    {
        queue_lock_guard lock;
        prepare_queue();
    }
    auto* files = new std::vector<named_control_file>(control_files_of_queue());
    int found = static_cast<int>(files->size());
    if (!found) {
        delete files;
        return 0;
    }
    InterlockedExchange(&loader_stop, 0);
    loader_thread = CreateThread(nullptr, 0, load_in_background, files, 0, nullptr);
    if (!loader_thread) load_in_background(files);  // no thread: the old way, all before the first poll
    return found;
}

void queue_shutdown() {
    stop_loader();
    queue_lock_guard lock;
    clear_job_lists();
    reset_scan_bookkeeping();
}
