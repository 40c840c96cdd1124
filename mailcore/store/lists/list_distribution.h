// Distribution of a posting to a mailing list: the posting checks (loop
// guards, posting password, size, moderation, restriction), the counters,
// and the copies: a few fan-out jobs that share the members, or one job per
// member with its own VERP return address, or a part of the list's digest,
// plus the archive entry. The members are read once per posting.
#pragma once

#include "mailcore/engine/queue/job_record.h"

// Results besides the delivery results 0, -1 (error_out says why) and -2.
constexpr int kListDeliveredAnonymously = 2;  // ANONYMOUS 2: the sender stays out of the log
constexpr int kMaxFanoutJobs = 20;

// error_out holds 256 bytes. The posting job is open; its data file is put
// back where it was.
int distribute_to_list(job_record* posting, const char* list_name, char* error_out);
