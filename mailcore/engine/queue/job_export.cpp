/*
 * Copies a job's message to an ordinary file, whole or limited by flags to the header, the body or
 * a shortened body. The message is read piece by piece through the job's data stream, and the
 * first empty line separates header from body. Every line end is written as CR LF. On failure a
 * newly written file is deleted, while one being appended to is kept.
 */
#include "mailcore/engine/queue/job_export.h"

#include <windows.h>

#include <cstdio>

#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"

namespace {

constexpr int kShortenedLines = 50;

}  // namespace

int write_job_to_file(job_record* job, const char* path, int flags) {
    if (!job || !path || !*path) return 0;
    // Binary mode keeps the C library from turning the CR LF written below into CR CR LF.
    FILE* out = std::fopen(path, (flags & EXPORT_APPEND) ? "ab" : "wb");
    if (!out) return 0;
    if ((flags & EXPORT_OPEN_JOB) && !open_job(job)) {
        std::fclose(out);
        if (!(flags & EXPORT_APPEND)) DeleteFileA(path);
        return 0;
    }
    rewind_job(job, 2);
    bool in_header = true, line_start = true, ok = true;
    int body_lines = 0;
    char buffer[8193];
    int n;
    while (ok && (n = read_job_data_piece(job, buffer, sizeof buffer)) >= 0) {
        bool ends = n > 0 && buffer[n - 1] == '\n';
        int length = n;
        if (ends) --length;
        if (length > 0 && buffer[length - 1] == '\r' && ends) --length;
        bool empty_line = line_start && length == 0 && ends;
        if (in_header && empty_line) {
            in_header = false;
            if (flags & EXPORT_HEADER_ONLY) break;
            if (flags & EXPORT_BODY_ONLY) {
                line_start = true;
                continue;
            }
        }
        bool write = !(in_header && (flags & EXPORT_BODY_ONLY));
        // Only pieces that begin a line are counted. The separating empty line counts as the first
        // of the 50, leaving 49 after it; with EXPORT_BODY_ONLY it was skipped above, so 50
        // follow.
        if (!in_header && (flags & EXPORT_SHORTENED) && line_start && body_lines++ >= kShortenedLines) break;
        if (write) {
            ok = std::fwrite(buffer, 1, static_cast<size_t>(length), out) == static_cast<size_t>(length) &&
                 (!ends || std::fwrite("\r\n", 1, 2, out) == 2);
        }
        // A piece without a line end makes the next one a continuation, which is neither counted
        // nor taken for an empty line.
        line_start = ends;
    }
    // A last line without its line end still gets one.
    if (ok && !line_start) ok = std::fwrite("\r\n", 1, 2, out) == 2;
    if (std::fclose(out) != 0) ok = false;
    if (flags & EXPORT_OPEN_JOB) close_job(job);
    if (!ok && !(flags & EXPORT_APPEND)) DeleteFileA(path);
    return ok ? 1 : 0;
}
