// Where an answer to a queued message goes.
#pragma once

#include "mailcore/engine/queue/job_record.h"

// The bare address of the job message's Reply-To: header, else From:, else
// Sender:; at most size-1 characters. 1, or 0 with an empty out when none of
// them holds an address.
int get_reply_address(job_record* job, char* out, int size);
