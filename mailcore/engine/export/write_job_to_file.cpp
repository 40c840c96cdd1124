/*
 * Copies a job's message to a text file piece by piece, with the flags deciding which pieces are
 * passed over and where the walk stops. The job is opened and released here only with
 * EXPORT_OPEN_JOB.
 */
#include "mailcore/engine/export/write_job_to_file.h"

#include <windows.h>

#include <cstdio>

#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/queue/job_queue.h"

namespace {
constexpr int kShortenedLines = 50;
}  // namespace

int32_t SERVICE_CALL write_job_to_file(job_record* job, const char* path, int32_t flags) {
    if (!job || !path) return 0;
    bool append = (flags & EXPORT_APPEND) != 0;
    FILE* out = std::fopen(path, append ? "at" : "wt");
    if (!out) return 0;
    if ((flags & EXPORT_OPEN_JOB) && !open_job(job)) {
        // Closed before the delete, as Windows will not delete a file that is still open this way.
        // An appended file keeps its earlier content.
        std::fclose(out);
        if (!append) DeleteFileA(path);
        return 0;
    }
    int after_header = 0;  // lines written from the end of the header on
    bool skipping = false;
    for_each_message_piece(job, [&](const message_piece& piece) {
        bool separator = piece.header && piece.starts && piece.ends && piece.text.empty();
        if (piece.header && !separator) {
            if (flags & EXPORT_BODY_ONLY) return true;
        } else {
            if (flags & EXPORT_HEADER_ONLY) return false;
            if (separator && (flags & EXPORT_BODY_ONLY)) return true;
            if (piece.starts) {
                // Counted only where a line starts, so a long line in several pieces counts once.
                // The empty separator line counts too, leaving 49 body lines, or 50 with
                // EXPORT_BODY_ONLY.
                skipping = (flags & EXPORT_SHORTENED) && after_header >= kShortenedLines;
                if (skipping) return false;
                ++after_header;
            }
        }
        std::fwrite(piece.text.data(), 1, piece.text.size(), out);
        if (piece.ends) std::fputc('\n', out);
        return true;
    });
    bool written = !std::ferror(out);
    if (std::fclose(out) != 0) written = false;
    if (flags & EXPORT_OPEN_JOB) {
        close_job(job);
        release_job(job);
    }
    return written ? 1 : 0;
}
