// Free-text diagnostics: one .QJD per job and one .QIF per recipient, whose
// name stands in the recipient's DI: line once it has one.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_internal.h"
#include "mailcore/engine/queue/queue_names.h"

namespace {

// A name that is empty or starts with a blank or a dash means that no diagnostic file has been
// assigned yet.
bool name_is_set(const char* name) { return name[0] && name[0] != ' ' && name[0] != '-'; }

int append_to_file(const char* path, const char* text) {
    // OPEN_ALWAYS creates a missing file, and append access makes the write land at the end
    // without a seek.
    HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD length = static_cast<DWORD>(std::strlen(text)), written = 0;
    bool ok = WriteFile(h, text, length, &written, nullptr) && written == length;
    CloseHandle(h);
    return ok ? 1 : 0;
}

}  // namespace

// With which 2 the text goes to the job's own file, which must already have a name. Otherwise it
// goes to the current recipient's file, whose name is reserved at the first text and kept for
// later ones.
int append_job_diagnostic(job_record* job, int which, const char* text) {
    if (!job || !text) return 0;
    char path[QUEUE_PATH_SIZE];
    if (which == 2) {
        if (!name_is_set(job->diag_name)) return 0;
        return append_to_file(queue_file_path(path, job->diag_name), text);
    }
    if (!name_is_set(job->recipient_diag)) {
        if (job->diag_pos < 0 || !job->control) return 0;
        char name[JOB_NAME_SIZE];
        if (!reserve_diagnostic_name(name)) return 0;
        char line[JOB_NAME_SIZE + 8];
        int n = std::snprintf(line, sizeof line, "DI: %s\r\n", name);
        // The control file learns the name before the record does. If that write fails, the
        // reserved file is deleted, as nothing would refer to it.
        if (!rewrite_control_at(job, job->diag_pos, line, n)) {
            DeleteFileA(queue_file_path(path, name));
            return 0;
        }
        std::memcpy(job->recipient_diag, name, sizeof name);
    }
    return append_to_file(queue_file_path(path, job->recipient_diag), text);
}

// Returns 1 only if the file really exists; a name without a file gives 0 and an empty path.
int get_job_diagnostic_path(job_record* job, int which, char* path_out) {
    if (!job || !path_out) return 0;
    const char* name = which == 2 ? job->diag_name : job->recipient_diag;
    if (name_is_set(name) &&
        GetFileAttributesA(queue_file_path(path_out, name)) != INVALID_FILE_ATTRIBUTES) {
        return 1;
    }
    path_out[0] = '\0';
    return 0;
}
