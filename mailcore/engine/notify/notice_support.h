// Small pieces every kind of notice needs.
#pragma once

#include <string>

#include "mailcore/engine/queue/job_record.h"

// A progress line (no line end) for the worker's output block, or for the
// core's output when console is null.
void notice_print(void* console, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The job's message copied byte for byte into a new temporary file: its
// path, or "" when it could not be copied. The caller deletes the file.
std::string copy_job_message(job_record* job);

// The From text of a notice: the envelope sender when it names an address,
// else "Mail Delivery System <postmaster@MYNAME>".
std::string notice_from_text(const char* sender);
