// A queued message written out as a text file for filters, rule actions and
// modules: whole, header only, body only, or shortened.
#pragma once

#include <cstdint>

#include "mailcore/engine/queue/job_record.h"

enum job_export_flags : int32_t {
    EXPORT_APPEND = 0x01,       // append to the file (else it is created anew)
    EXPORT_BODY_ONLY = 0x02,    // the header and the empty line after it are left out
    EXPORT_OPEN_JOB = 0x08,     // open the job first and close it afterwards
    EXPORT_HEADER_ONLY = 0x10,  // stops before the empty line that ends the header
    EXPORT_SHORTENED = 0x20,    // at most 50 written lines from the end of the header on
};

// 1 written, 0 failed. Lines are written as they are stored (NUL bytes and
// lines of any length kept), each followed by a line end.
int32_t SERVICE_CALL write_job_to_file(job_record* job, const char* path, int32_t flags);
