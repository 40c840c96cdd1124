// The message builder: the core composes the notices it sends itself (failure
// notices, delay warnings, list and robot answers, rule and policy notices)
// from addresses, a subject, a body file and attachments, writes them as one
// RFC 822 / MIME text file and submits that file as a new core-queue job.
// Loaded modules reach the same calls through the services table, so each is
// an exported-style plain function and a builder is an opaque handle.
//
// A caller inside the core:
//   message_builder* b = compose_new(COMPOSE_MIXED, 0);
//   compose_set_field(b, COMPOSE_TO, "someone@example.com");
//   compose_set_field(b, COMPOSE_SUBJECT, "Report");
//   compose_set_field(b, COMPOSE_BODY_FILE, text_path);
//   compose_set_field(b, COMPOSE_JOB_FLAGS, compose_number(JF_NOFILTER));
//   compose_add_attachment(b, original_path, nullptr, "Original message", COMPOSE_TEXT, COMPOSE_WHOLE_MESSAGE, 0);
//   job_record* job = compose_submit(b, "<>");
//   if (job) { close_job(job); release_job(job); }
//   compose_free(b);  // also deletes the message file it wrote
#pragma once

#include <cstdint>
#include <cstdio>

#include "sdk/tolvane_module.h"

// Kinds of compose_new; any other value is a plain message.
enum compose_kind : int32_t {
    COMPOSE_PLAIN = 0,        // one text/plain body
    COMPOSE_MIXED = 1,        // multipart/mixed
    COMPOSE_ALTERNATIVE = 2,  // multipart/alternative
    COMPOSE_DIGEST = 3,       // multipart/digest: only whole-message attachments
};

// Builder flags (compose_new and field COMPOSE_FLAGS).
enum : int32_t {
    COMPOSE_8BIT = 1,  // text is ISO-8859-1, quoted-printable; else US-ASCII
};

// Field numbers of compose_set_field.
enum compose_field : int32_t {
    COMPOSE_TO = 1,             // comma-separated address list
    COMPOSE_SUBJECT = 2,
    COMPOSE_CC = 3,             // comma-separated address list
    COMPOSE_FROM = 4,           // one address, display name allowed
    COMPOSE_BODY_FILE = 5,      // path of the body text
    COMPOSE_HEADER_LINE = 6,    // adds one header line; null removes them all
    COMPOSE_FLAGS = 7,          // builder flags, passed with compose_number
    COMPOSE_REPLY_SUBJECT = 8,  // "Re: " and the subject without its reply prefixes
    COMPOSE_JOB_FLAGS = 9,      // job_flags of the submitted job, with compose_number
};

// Attachment entry flags.
enum : int32_t {
    COMPOSE_WHOLE_MESSAGE = 2,  // the file is a message, sent as message/rfc822
};

// Attachment encodings.
enum compose_encoding : int32_t {
    COMPOSE_BASE64 = 0,
    COMPOSE_TEXT = 1,      // text copied as it is
    COMPOSE_UUENCODE = 2,
    COMPOSE_BINHEX = 3,
};

// Paths of the body and attachments: a full Windows path (a path cut short
// would send some other file).
constexpr int COMPOSE_PATH_SIZE = 260;

// Fields 7 and 9 take a number where the other fields take a text.
inline const char* compose_number(intptr_t value) { return reinterpret_cast<const char*>(value); }

// A new builder, or null when out of memory.
message_builder* compose_new(int32_t kind, int32_t flags);
// 1 (0 for a bad builder). Changing any field deletes a message file already
// written for submission, so the next submission writes the message again.
int32_t compose_set_field(message_builder* builder, int32_t field, const char* text);
// The number of attachments after adding, 0 when it could not be added. The
// part's file name is the file-name part of the path.
int32_t compose_add_attachment(message_builder* builder, const char* path, const char* type,
                               const char* description, int32_t encoding, int32_t flags, int32_t ignored);
// Writes the message to path (text file, CR LF on disk): 1, or 0 without a
// To list or when the file cannot be created. Missing body or attachment
// files are left out.
int32_t compose_write_file(message_builder* builder, const char* path);
// Submits the message as a new core-queue job to every address of To and Cc.
// The envelope sender is the argument when not empty, else the From text,
// else postmaster@MYNAME. Returns the job still open (the caller closes and
// releases it), or null.
job_record* compose_submit(message_builder* builder, const char* sender);
// Frees the builder and deletes the message file written for submission. 1/0.
int32_t compose_free(message_builder* builder);

// Writes an address list for a To or Cc line: elements separated by ", ",
// a line wrapped with ",\n " before an element that would take the line's
// addresses past 75 characters; ends with a line end.
void write_address_list(FILE* stream, const char* list);

// "Re: " and the subject without its leading reply prefixes ("RE" in any
// case followed by ':' or a blank, repeated), at most 128 characters of it;
// "Re: [No subject]" when nothing is left. out holds at least 134 bytes.
char* make_reply_subject(char* out, size_t size, const char* subject);
