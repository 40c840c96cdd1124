// The header of a control file: the status line, sender, data-file name,
// flags and submission date, written at creation and read at each opening.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_internal.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_names.h"
#include "mailcore/engine/queue/queue_stream.h"
#include "common/text/text_lines.h"

bool line_has_tag(const char* line, const char* tag) { return _strnicmp(line, tag, 3) == 0; }

bool has_line_break(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// Leading blanks are kept; only trailing blanks and line ends are dropped. The terminator can land
// at out[max], so the buffer needs max + 1 bytes.
void copy_trimmed(char* out, const char* text, int max) {
    int n = 0;
    while (n < max && text[n]) {
        out[n] = text[n];
        ++n;
    }
    while (n > 0 && std::strchr(" \t\r\n", out[n - 1])) --n;
    out[n] = '\0';
}

// While temporary_control is set, the path is built with the .QCL extension, but control_name
// itself stays unchanged.
char* job_control_path(const job_record* job, char* out) {
    char name[JOB_NAME_SIZE];
    if (job->temporary_control) {
        replace_extension(name, job->control_name, ".QCL");
        return queue_file_path(out, name);
    }
    return queue_file_path(out, job->control_name);
}

char* job_data_path(const job_record* job, char* out) {
    return queue_file_path(out, job->data_name);
}

// Overwrites bytes where they stand and shifts nothing, so the new text must be as long as the
// text it replaces. The stream's old position is put back afterwards, so a reader in the middle of
// the file can carry on. A negative position, the mark for "no such line", is refused.
int rewrite_control_at(job_record* job, int32_t position, const char* text, int length) {
    if (!job->control || position < 0) return 0;
    int64_t back = qs_tell(job->control);
    bool ok = qs_seek(job->control, position) && qs_write(job->control, text, length);
    qs_seek(job->control, back);
    return ok ? 1 : 0;
}

namespace {

// A value held to what its field of the status line can show.
int32_t fit_field(int32_t value, int32_t largest) { return value < 0 ? 0 : value > largest ? largest : value; }

// The line is rewritten in place, so it must keep its width whatever the
// record holds (a hand-edited file may hold wider counts): every value is
// held to its field.
int format_status_line(const job_record* job, char state_letter, const packed_date* date,
                       char* out, int size) {
    char date_text[13];
    // Zero padding gives each count a constant width: 3 recipients are written as 000003. With the
    // 12-character date the line always takes 44 bytes, line end included, so a rewrite never runs
    // into the FR: line after it.
    return std::snprintf(out, size, "ST: %c %s %02d %06d %06d %06d\r\n", state_letter,
                         write_packed_date_text(date_text, date), fit_field(job->retries, MAX_WRITTEN_RETRIES),
                         fit_field(job->recipients, MAX_JOB_RECIPIENTS), fit_field(job->completed, MAX_JOB_RECIPIENTS),
                         fit_field(job->failed, MAX_JOB_RECIPIENTS));
}

// Moves *p past the number, so that calls can be chained along a line. A digit must come first,
// which refuses signs and empty fields. Base 10 is given explicitly, so a zero-padded 000012 reads
// as 12 and not as octal.
bool parse_number(const char** p, int32_t* out) {
    while (**p == ' ' || **p == '\t') ++*p;
    if (!std::isdigit(static_cast<unsigned char>(**p))) return false;
    char* end;
    long value = std::strtol(*p, &end, 10);
    *p = end;
    *out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

// An unknown state letter leaves job->state alone, yet the date and counts are still taken over
// before 0 is returned. A line that breaks off earlier also returns 0, but may already have
// changed the state or the date.
int parse_status_line(const char* line, job_record* job) {
    if (!line_has_tag(line, "ST:") || std::strlen(line) < 5) return 0;
    bool well_formed = true;
    switch (std::toupper(static_cast<unsigned char>(line[4]))) {
    case 'R': job->state = JOB_READY; break;
    case 'C': job->state = JOB_COMPLETE; break;
    case 'F': job->state = JOB_FAILED; break;
    default: well_formed = false;
    }
    if (std::strlen(line) < 7) return 0;
    // In "ST: R <date> ..." the letter stands at index 4 and the date begins at index 6.
    const char* p = line + 6;
    while (*p == ' ' || *p == '\t') ++p;
    if (!parse_packed_date_text(p, &job->next_attempt)) return 0;
    p += 12;
    // All four counts are parsed before one is stored, so a damaged line never leaves a mix of old
    // and new counts.
    int32_t counts[4];
    for (int32_t& c : counts) {
        if (!parse_number(&p, &c)) return 0;
    }
    job->retries = counts[0];
    job->recipients = counts[1];
    job->completed = counts[2];
    job->failed = counts[3];
    return well_formed ? 1 : 0;
}

// The status line must come first, because write_status_line rewrites it at offset 0. After a
// failed write the remaining ones are skipped and the result is 0.
int write_control_header(job_record* job, const packed_date* next_attempt) {
    char line[HEADER_LINE_SIZE + 64], date_text[13];
    int n = format_status_line(job, 'R', next_attempt, line, sizeof line);
    bool ok = qs_write(job->control, line, n);
    const char* sender = job->sender ? job->sender : "";
    ok = ok && qs_write(job->control, "FR: ", 4) &&
         qs_write(job->control, sender, static_cast<int>(std::strlen(sender))) &&
         qs_write(job->control, "\r\n", 2);
    n = std::snprintf(line, sizeof line, "DF: %s\r\n", job->data_name);
    ok = ok && qs_write(job->control, line, n);
    // Remembers where the FL: line starts, so that set_job_flags can later change the value in
    // place.
    job->flags_pos = static_cast<int32_t>(qs_tell(job->control));
    // The value is padded with blanks to 11 characters: flags of 5 become "5" and ten blanks. An
    // unsigned long has at most 10 digits on Windows, so any later value fits the same space.
    n = std::snprintf(line, sizeof line, "FL: %-11lu\r\n", static_cast<unsigned long>(job->flags));
    ok = ok && qs_write(job->control, line, n);
    n = std::snprintf(line, sizeof line, "OS: %s\r\n",
                      write_packed_date_text(date_text, &job->submitted));
    ok = ok && qs_write(job->control, line, n);
    return ok ? 1 : 0;
}

// Reads lines by their tag until the first recipient block or the end of the file. Lines with
// other tags are skipped. An empty file, or one that starts with a BA: line, gives 0.
int read_control_header(job_record* job) {
    char line[HEADER_LINE_SIZE];
    qs_seek(job->control, 0);
    bool first = true;
    for (;;) {
        int64_t start = qs_tell(job->control);
        if (qs_read_line(job->control, line, sizeof line, true) < 0) break;
        if (line_has_tag(line, "BA:")) {
            // Goes back to the start of the BA: line, so that the next read from the stream begins
            // with the whole recipient block.
            qs_seek(job->control, start);
            break;
        }
        strip_line_end(line);
        // A file whose first line is not a status line is not taken for a control file.
        if (first && !line_has_tag(line, "ST:")) return 0;
        first = false;
        if (line_has_tag(line, "ST:")) {
            parse_status_line(line, job);
        } else if (line_has_tag(line, "FL:")) {
            job->flags = static_cast<job_flags>(std::strtoul(line + 3, nullptr, 10));
            // The start of the line, as write_control_header records it; set_job_flags adds the 4
            // characters of "FL: " itself.
            job->flags_pos = static_cast<int32_t>(start);
        } else if (line_has_tag(line, "OS:")) {
            const char* p = line + 3;
            while (*p == ' ' || *p == '\t') ++p;
            parse_packed_date_text(p, &job->submitted);
        } else if (line_has_tag(line, "DF:")) {
            // A bare "DF:" ends at line[3], and line + 4 would then point past the terminator, so
            // an empty name is used instead. At most 19 characters are taken, plus the terminator.
            copy_trimmed(job->data_name, line[3] ? line + 4 : "", 19);
            char path[QUEUE_PATH_SIZE];
            WIN32_FILE_ATTRIBUTE_DATA info;
            if (job->data_name[0] &&
                GetFileAttributesExA(job_data_path(job, path), GetFileExInfoStandard, &info)) {
                // The size comes from the data file itself, as the header holds none; without that
                // file, message_size keeps its earlier value.
                job->message_size = info.nFileSizeLow;
            }
        } else if (line_has_tag(line, "FR:")) {
            // Frees the earlier copy first, since a job may be read again or hold a second FR:
            // line; the last one counts.
            tracked_free(job->sender);
            job->sender = tracked_strdup(line[3] ? line + 4 : "", ALLOC_JOB_SENDER);
        }
    }
    return first ? 0 : 1;
}

// The state follows from the counts. With 3 recipients, 1 completed and 1 failed, 2 < 3 keeps the
// job ready, or failed if it was marked so, and the next attempt's date is written. Once the sum
// reaches 3 the job becomes complete, even if it was marked failed, and the date is the current
// time. A job with no recipients counts as complete at once.
int write_status_line(job_record* job) {
    if (!job || !job->control) return 0;
    char line[96];
    packed_date now;
    int n;
    if (job->completed + job->failed < job->recipients) {
        if (job->state != JOB_FAILED) job->state = JOB_READY;
        n = format_status_line(job, job->state == JOB_FAILED ? 'F' : 'R', &job->next_attempt, line,
                               sizeof line);
    } else {
        job->state = JOB_COMPLETE;
        get_packed_date(&now);
        n = format_status_line(job, 'C', &now, line, sizeof line);
    }
    rewrite_control_at(job, 0, line, n);
    return 1;
}

// The file is changed first and the record only if that worked, so both keep the same flags. The
// 11 characters written are exactly the width of the field that write_control_header left.
int set_job_flags(job_record* job, job_flags flags) {
    if (!job || (job->status & JOB_DELETED) || job->flags_pos < 0) return 0;
    char value[16];
    std::snprintf(value, sizeof value, "%-11lu", static_cast<unsigned long>(flags));
    if (!rewrite_control_at(job, job->flags_pos + 4, value, 11)) return 0;
    job->flags = flags;
    return 1;
}

job_flags get_job_flags(job_record* job) {
    if (!job || (job->status & JOB_DELETED)) return 0;
    return job->flags;
}

namespace {

// Closes a stream of the job and clears the file's read-only attribute, so
// that whoever works on the file next (a daemon, a delete) may write it.
void close_writable(queue_stream** stream, const char* path) {
    if (!*stream) return;
    qs_close(*stream);
    *stream = nullptr;
    make_queue_file_writable(path);
}

}  // namespace

void make_queue_file_writable(const char* path) {
    // Only a file that needs it is changed: setting attributes opens the
    // file once more, and this runs for every file of every job.
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    }
}

// The path is worked out at closing time, so temporary_control and control_name must still
// describe the file that was opened.
void close_control_stream(job_record* job) {
    char path[QUEUE_PATH_SIZE];
    close_writable(&job->control, job_control_path(job, path));
}

void close_data_stream(job_record* job) {
    char path[QUEUE_PATH_SIZE];
    close_writable(&job->data, job_data_path(job, path));
}

void clear_current_recipient(job_record* job) {
    tracked_free(job->recipient);
    job->recipient = nullptr;
    std::memset(job->addresses, 0, sizeof job->addresses);
    // With -1 in these positions rewrite_control_at refuses to write, so a late update cannot hit
    // the lines of the previous recipient.
    job->block_pos = job->addresses_pos = job->state_pos = job->diag_pos = -1;
    job->recipient_diag[0] = '\0';
}

void free_job_copies(job_record* job) {
    tracked_free(job->sender);
    job->sender = nullptr;
    clear_current_recipient(job);
}
