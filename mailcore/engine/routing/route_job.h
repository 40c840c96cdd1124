// Routing of one open core-queue job: sender, global daemons, the policy
// pre-filter, content control, the global filtering rules, the policy
// post-filter, each ready recipient, then confirmations and the one
// outgoing job that gathers the non-local recipients.
#pragma once

#include "mailcore/engine/queue/job_record.h"

// 0: the job went through every stage and is still open (the worker marks
// it JF_NOFILTER and closes it); 1: routing has closed it already (deleted,
// requeued or failed). console is the worker's output_block, which
// collects the job's lines (null: each line goes out at once).
int route_job(job_record* job, void* console);
