// Helpers shared by the units of the queue; not for callers outside it.
#pragma once

#include <cstdint>

#include "mailcore/engine/queue/job_record.h"
#include "common/text/text_lines.h"

constexpr int HEADER_LINE_SIZE = 1024;  // header lines are read up to 1023 characters
constexpr int BLOCK_LINE_SIZE = 1024;

// The line starts with the three-character tag (case ignored).
bool line_has_tag(const char* line, const char* tag);
bool has_line_break(const char* text);
// Copies at most max characters of text (trailing blanks, tabs and line ends
// removed) into out of size max+1.
void copy_trimmed(char* out, const char* text, int max);

// Full path of the control file as it is on disk now (.QCL while the job is
// being created), of the data file, or of any queue file name.
char* job_control_path(const job_record* job, char* out);
char* job_data_path(const job_record* job, char* out);

// Writes text at position in the control file and returns to where it was.
int rewrite_control_at(job_record* job, int32_t position, const char* text, int length);

// Header lines at creation, and their reading when a job is opened (leaves
// the file at the first recipient block). 0 when the first line is not a
// status line.
int write_control_header(job_record* job, const packed_date* next_attempt);
int read_control_header(job_record* job);
// Reads the state letter, next-attempt date and the four counts of an ST:
// line into job. 0 when the line is not a well-formed status line.
int parse_status_line(const char* line, job_record* job);

// A diagnostic name counts once it is there and starts with neither a blank
// nor "-" (the DI: placeholder is "--------.---").
bool diagnostic_name_set(const char* name);
// Status bits change under the queue lock, since scans read them.
void change_job_status(job_record* job, uint32_t set, uint32_t clear);
// Appends text to a file, creating it when missing. 1/0.
int append_queue_text(const char* path, const char* text);

// Clears a read-only, hidden or system attribute (set by a daemon or an
// administrator) so the file can be written or deleted; leaves others alone.
void make_queue_file_writable(const char* path);
void close_control_stream(job_record* job);
void close_data_stream(job_record* job);
void clear_current_recipient(job_record* job);
void free_job_copies(job_record* job);
