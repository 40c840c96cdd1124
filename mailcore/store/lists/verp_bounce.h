// Bounces that come back to a list copy's VERP return address: each counts
// against the member it names, and past the list's limit the member is
// suspended or unsubscribed. Any failure on the way consumes the bounce
// silently, so that it never reaches a user's mailbox.
#pragma once

#include <string>

#include "mailcore/engine/queue/job_record.h"

// 1 when the address is a VERP address (the message is consumed), 0 when it
// is not one. Only a delivery failure report counts, which comes with an
// empty envelope sender and without the marks of an automatic reply (a null
// job is taken for a report); text is not read.
int handle_verp_bounce(job_record* job, const char* address, const char* text);

// The list's action log "<LIST_ID>.MVR", in the SCRATCH directory or else the
// base directory.
std::string verp_log_path(int list_id);
