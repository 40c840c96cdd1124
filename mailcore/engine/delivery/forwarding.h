// Forwarding a delivered message: to the address a directory module keeps
// for the user, and through the user's FORWARD file (with ALT_FORWARD).
// The forwarded copy travels with the job's own envelope sender, never with
// an address taken from the message's From: line, so bounces go where the
// original's would have gone.
#pragma once

#include "mailcore/engine/queue/job_record.h"

// Sends the message on to forward_address (or, with a forward job given,
// into that job) as a resent message with a loop check. 0, or -1 when no
// forward job could be made.
int autoforward_job(job_record* job, job_record* forward_job, char* error_out, const char* user,
                    const char* forward_address);

// 0 nothing to do, 1 forwarded only, 2 forwarded and a local copy wanted,
// -1 the forward job could not be made.
int process_forward_file(const char* mailbox, job_record* job, char* error_out, const char* user);
