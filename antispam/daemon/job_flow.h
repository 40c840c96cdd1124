// What the daemon does with one queued job: decide whether the message needs
// a spam test, judge it, mark it, rewrite its data file and learn from it;
// store mail to the correction mailboxes as correction requests.
#pragma once
#include <cstdint>

#include "sdk/tolvane_module.h"

namespace skorvel {

// The DAEMON results the core acts on.
enum : int16_t { kLeaveJob = 0, kDeleteJob = 1, kDeferJob = 2 };

// Never throws: a failure is logged and leaves the job to the core.
int16_t RunDaemonJob(job_record* job, const services_table* table, const char* parameter);

}  // namespace skorvel
