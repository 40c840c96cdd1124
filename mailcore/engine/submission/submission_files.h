// Submission files: programs that cannot reach the services table drop a
// "*.101" file into the queue directory or a secondary queue directory;
// every poll turns each one into a core-queue job flagged JF_LOCAL.
//
// File layout: a first line "$$" with an optional envelope sender, one
// recipient per line (bare or after "T ", "C " or "B ") up to the first
// empty line, then the message as it is. Without a sender on the first line
// the one of the message's "From:" line is taken.
//
// Nothing is delivered twice or lost: the job's control file becomes
// visible only after the submission file has been renamed to "<job>.QSB"
// beside it, and the renamed file is deleted after that. A start after a
// crash settles a left-over "<job>.QSB" with recover_submissions, before the
// queue is loaded: while its job is still unfinished (".QCL") the file is a
// submission again; once the job was committed (".QCF", or gone because it
// has finished) the file goes. A file that cannot be renamed gives no job
// and stays. A file that is no usable submission (no empty line after the
// recipients, a recipient line too long or holding a NUL byte) is renamed
// to "<name>.BAD" and reported.
#pragma once

#include <cstdint>

#include "mailcore/engine/lists/dlist.h"

struct job_record;

constexpr int SUBMISSION_LINE_SIZE = 8192;

// One file seen by the previous poll (two-pass mode).
#pragma pack(push, 1)
struct submission_seen {
    char name[20];  // the first 19 characters
    uint32_t size;
};
#pragma pack(pop)
static_assert(sizeof(submission_seen) == 24, "submission_seen is 24 bytes");

// A remembered list for process_submissions, one per directory, kept from
// poll to poll.
void init_submission_list(list_header* remembered);

// The job (open, claimed, not yet closed) made from the file, or null when
// the file is not a submission (no "$$", no sender) or the job could not be
// written (it is then discarded).
job_record* submission_to_job(const char* path);

// Makes a job of one submission file of the directory and commits it (the
// renames above keep their order). 1 when the file became a job; *made (when
// given) is then the committed job, claimed by nobody. Several threads may
// take files at once, each its own: of two that take one file, only the
// first rename succeeds and the other job is discarded.
int take_submission(const char* directory, const char* name, job_record** made);

// Takes one file found by a directory pass, perhaps on another thread: 1 when
// it was taken or handed on to be taken.
using submission_taker = int (*)(const char* directory, const char* name);

// Each "*.101" file of the directory in directory order, taken here one by
// one, or handed to `take` when given; returns how many became jobs (or
// were handed on).
int process_submission_dir(const char* directory, submission_taker take = nullptr);
// Only files that the previous call saw with the same size (and not empty).
// A file handed on is forgotten: should it not be taken after all, it needs
// two more sightings.
int process_submission_dir_two_pass(const char* directory, list_header* remembered,
                                    submission_taker take = nullptr);
// The two-pass form while TWOPASSES is set, else the single pass.
int process_submissions(const char* directory, list_header* remembered, submission_taker take = nullptr);

// Settles the "*.QSB" files a stopped core left in the directory; call
// before the queue is loaded (which clears unfinished jobs). Returns how many were put
// back as submissions.
int recover_submissions(const char* directory);
