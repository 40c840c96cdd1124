// Failed jobs kept aside (.QCK, no failure notice could be sent) are kept
// for as long as a job may wait in the queue before it fails: the retry
// delays of MAXRETRIES attempts. After that an administrator has had as
// long to look at them as the sender's mail had to get through, and they go
// with their data and diagnostics files, each one reported, so the queue
// directory does not grow without end.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/queue/job_internal.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_messages.h"
#include "mailcore/engine/queue/queue_names.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/queue/queue_stream.h"
#include "common/text/text_lines.h"

namespace {

constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

int64_t file_time_seconds(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<int64_t>(value.QuadPart / kFileTimeUnitsPerSecond);
}

int64_t now_seconds() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return file_time_seconds(now);
}

// The files a kept job owns besides its control file: the data file, the
// job's diagnostics and each recipient's.
std::vector<std::string> files_of_kept_job(const char* name) {
    std::vector<std::string> files;
    char path[QUEUE_PATH_SIZE], line[BLOCK_LINE_SIZE], other[JOB_NAME_SIZE];
    replace_extension(other, name, ".QJD");
    files.push_back(other);
    queue_stream* s = qs_open(queue_file_path(path, name), QS_READ_ONLY, ALLOC_JOB_STREAM);
    if (!s) return files;
    while (qs_read_line(s, line, sizeof line, true) >= 0) {
        strip_line_end(line);
        char value[JOB_NAME_SIZE];
        if (line_has_tag(line, "DF:") || line_has_tag(line, "DI:")) {
            copy_trimmed(value, line[3] ? line + 4 : "", JOB_NAME_SIZE - 1);
            // Only plain names of the queue directory are ever deleted.
            if (diagnostic_name_set(value) && !std::strpbrk(value, "\\/:")) files.push_back(value);
        }
    }
    qs_close(s);
    return files;
}

}  // namespace

int64_t kept_job_lifetime_seconds() {
    int64_t total = 0;
    for (int32_t retries = 0; retries <= current_queue_settings().max_retries; ++retries)
        total += retry_delay_seconds(retries);
    return total;
}

int age_out_kept_jobs() {
    int64_t limit = kept_job_lifetime_seconds();
    int64_t now = now_seconds();
    char pattern[QUEUE_PATH_SIZE];
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(queue_file_path(pattern, "*.QCK"), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::string> expired;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (now - file_time_seconds(found.ftLastWriteTime) > limit) expired.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    int removed = 0;
    for (const std::string& name : expired) {
        char path[QUEUE_PATH_SIZE];
        for (const std::string& file : files_of_kept_job(name.c_str())) DeleteFileA(queue_file_path(path, file.c_str()));
        if (DeleteFileA(queue_file_path(path, name.c_str()))) {
            ++removed;
            queue_message(10, "Queue: failed job %s kept aside for more than %lld hours has been deleted",
                          name.c_str(), static_cast<long long>(limit / 3600));
        }
    }
    return removed;
}
