// Duplicate suppression through MSGIDS.TOL in a mailbox directory: on only
// while that file exists. Lines are a message id, or a mailbox directory,
// "::" and a message id; ";" lines are comments; newest first, 200 at most.
#pragma once

#include "mailcore/engine/queue/job_record.h"

int is_duplicate_delivery(job_record* job, const char* mailbox);
int record_delivered_message_id(job_record* job, const char* mailbox);
