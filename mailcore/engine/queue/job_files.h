// The file layer of a queue job: its control file (.QCF), message data file
// (.QDF), job diagnostics (.QJD) and per-recipient diagnostics (.QIF).
// Every call takes the job's record (null is refused) and, unless said
// otherwise, works on a job that the calling thread has opened (open_job).
// Positions are byte offsets in the file.
//
// Control-file lines have fixed widths so that they can be rewritten in
// place: the ST: line (42 characters while the counts fit), the FL: value
// (11), the ES: line, the RI: value (63) and the DI: value (12).
#pragma once

#include <cstdint>

#include "mailcore/engine/queue/job_record.h"

// Largest counts the ST: line can hold.
constexpr int32_t MAX_WRITTEN_RETRIES = 99;
constexpr int32_t MAX_JOB_RECIPIENTS = 999999;

// Recipients ---------------------------------------------------------------
// Appends a recipient block (state R, the current date, no addresses, no
// diagnostics) and makes it the current recipient. 0 when the address holds
// a line break (it would forge further lines) or the job is full.
int add_job_recipient(job_record* job, const char* address);
// Reads the next recipient block from the current position.
int read_recipient_block(job_record* job);
// filter: 1 ready, 2 failed, 4 pending, 5 transient, anything else every
// recipient. Returns the current recipient address (owned by the job) or null.
char* next_job_recipient(job_record* job, int filter, job_info* info_out);
int set_recipient_state(job_record* job, int state, const packed_date* next_attempt);
// Null addresses stand for "000.000.000.000".
int set_recipient_addresses(job_record* job, const char* a1, const char* a2, const char* a3,
                            const char* a4);

// Status, flags, dates ------------------------------------------------------
int write_status_line(job_record* job);
int set_job_flags(job_record* job, job_flags flags);
job_flags get_job_flags(job_record* job);
int get_job_info(job_record* job, job_info* info_out);
int get_job_dates(job_record* job, packed_date* submitted_out, packed_date* next_attempt_out);

// Diagnostics: which 2 is the job's .QJD, anything else the current
// recipient's .QIF (its name is chosen and written into the DI: line on the
// first use). The text is appended as given.
int append_job_diagnostic(job_record* job, int which, const char* text);
int get_job_diagnostic_path(job_record* job, int which, char* path_out /* 260 bytes */);

// Message data ---------------------------------------------------------------
int append_job_data_line(job_record* job, const char* text);
// Formats into an 8,208-byte buffer and appends the text to the message with
// append_job_data_line; its length, or -1 when the append fails. Longer
// output is cut to the buffer.
int job_data_printf(job_record* job, const char* format, ...) __attribute__((format(printf, 2, 3)));
char* read_job_data_line(job_record* job, char* buffer, int size);
// Length-based forms for message text, which may hold NUL bytes: appends
// length bytes as they are; reads at most size-1 bytes of one line (its line
// end included when it fits; the rest of a longer line comes with the next
// call) and answers how many were stored, -1 at the end.
int append_job_data(job_record* job, const char* data, int length);
int read_job_data_piece(job_record* job, char* buffer, int size);
// which 2 the data file, otherwise the current recipient block; -1 when that
// file is not open.
int32_t get_job_file_position(job_record* job, int which);
int seek_job_file(job_record* job, int32_t position, int which);
// Closes the data stream and makes the file writable so that a daemon may
// rewrite it; the next read or append reopens it.
int get_job_data_file_path(job_record* job, char* path_out, int size);
int release_job_data_file(job_record* job);
// Replaces the job's message by a copy of the file at source_path (what the
// services table offers to modules, rules and policies). The copy is made
// beside the data file and then moved over it, so the job never holds half
// a message.
int copy_job_data_file(job_record* job, const char* source_path);
// The other direction: copies the job's message out to destination_path.
int copy_job_data_file_to(job_record* job, const char* destination_path);
