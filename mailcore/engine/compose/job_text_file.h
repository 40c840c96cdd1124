// A text file as the message of a queue job.
#pragma once

#include "mailcore/engine/queue/job_record.h"

// Appends the file's bytes to the job's message, every bare line feed made
// CR LF, in pieces of bounded size. 1, or 0 when the file cannot be read or
// the job's data not written.
int append_text_file_to_job(job_record* job, const char* path);
