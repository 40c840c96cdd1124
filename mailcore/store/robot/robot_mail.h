// The messages the mail robot sends: a file or a text mailed as a message
// through the message builder, a new message the caller writes itself, and
// the reading of a robot message's envelope. Filtering rules, list expiry and
// the core's notices use the same calls.
#pragma once

#include <cstdint>
#include <string>

struct job_record;

// The robot's own From text, "Mail Server <name@host>" (out: 256 bytes).
char* robot_from_text(char* out, int size);

// A new core-queue job marked JF_NOFILTER with one recipient (the bare
// address of the recipient text): its envelope sender is the bare address of
// the sender text (the robot's own by default); the message begins with the
// header lines To, From, Date and, with a subject, Subject, then the empty
// line. Line ends in a header value become blanks. The caller appends the
// body and closes the job (finish_message_job). Null when the recipient has
// no address or the job cannot be made.
job_record* new_message_job(const char* sender, const char* recipient, const char* subject);
// Closes and releases a job from new_message_job; with ok false the job is
// taken out of the queue instead, so that half a message never goes. 1 sent.
int finish_message_job(job_record* job, bool ok);

enum send_file_flags : int32_t {
    SEND_FILE_SUBJECT_AS_GIVEN = 1,  // without it the subject becomes "Re: %s"
};
// Mails the lines of a text file as a plain-text message (ISO-8859-1 when it
// holds 8-bit bytes) marked JF_NOFILTER. A null recipient is the postmaster,
// a null sender the robot; the envelope sender is the sender's bare address.
// 0, or -1 with "File not found or locked." (error_out, 128 bytes) when the
// file cannot be read, or "Error creating reply." when the message cannot be
// queued.
int send_file_message(const char* file, const char* recipient, const char* sender, const char* subject,
                      char* error_out, int32_t flags);
// A text the robot made (lines ended by CR LF), mailed with the subject as
// given; send_file_message's results.
int send_text_message(const char* recipient, const char* sender, const char* subject, const std::string& text,
                      char* error_out);
// printf into a std::string (8 KB at most).
std::string text_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// send_file_message with the "Re: " subject.
int send_file_reply(const char* file, const char* recipient, const char* sender, const char* subject,
                    char* error_out);

// The first From:, To: and Subject: header lines of the job's message (From
// and To as bare addresses, every output emptied first); the message is then
// read on from just after its header.
void read_message_envelope(job_record* job, char* from_out, int from_size, char* to_out, int to_size,
                           char* subject_out, int subject_size);

// Reads one whole line of the job's message without its line end; a longer
// line is cut to size - 1 and its rest skipped. Null at the end.
char* read_message_line(job_record* job, char* buffer, int size);
