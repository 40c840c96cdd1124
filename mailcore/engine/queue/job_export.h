// Copying a queued message out into a text file, whole or in part, for
// filtering rules, policy tasks and loaded modules.
#pragma once

#include "mailcore/engine/queue/job_record.h"

enum job_export_flags : int {
    EXPORT_APPEND = 0x01,       // else the file is created anew
    EXPORT_BODY_ONLY = 0x02,    // the header and the empty line after it skipped
    EXPORT_OPEN_JOB = 0x08,     // open the job first and close it afterwards
    EXPORT_HEADER_ONLY = 0x10,  // stop before the empty line that ends the header
    EXPORT_SHORTENED = 0x20,    // at most 50 lines from the empty line after the header on
};

// Each line of the message is written with a CR LF line end; a line is
// never cut, however long. 1 written; 0 when the file cannot be opened or
// written, or the job cannot be opened (a new file is then deleted). The
// job's read position is left at the end of what was read.
int write_job_to_file(job_record* job, const char* path, int flags);
