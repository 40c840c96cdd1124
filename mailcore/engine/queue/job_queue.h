// The queue manager: the core list (queue type 0) and the outgoing list
// (type 1) of jobs, the life cycle of a job, scans over the lists and the
// load of the queue directory at start. A job is worked on by one thread at
// a time: open_job (or create_job) claims it, close_job releases it; while
// it is open its control file is held with sharing denied.
#pragma once

#include <cstdint>

#include "mailcore/engine/queue/job_record.h"

struct queue_scan;

// alloc_ids of the queue
enum : uint16_t {
    ALLOC_JOB_CREATED = 4402,
    ALLOC_JOB_SENDER = 4403,
    ALLOC_JOB_RECIPIENT = 4404,
    ALLOC_JOB_STREAM = 4405,
    ALLOC_QUEUE_SCAN = 4406,
    ALLOC_JOB_LOADED = 4408,
};

// Life cycle -----------------------------------------------------------------
// A new job is open, claimed by the caller, marked new and ready, with no
// recipients; its control file keeps a temporary name until close_job, so a
// crash while it is being written leaves nothing that a later start would
// take for a job. Queue types 2 to 255 are refused.
job_record* create_job(int type, const char* sender, const packed_date* next_attempt,
                       job_flags flags);
job_record* create_job_basic(int type, const char* sender, const packed_date* next_attempt);
int open_job(job_record* job);
int close_job(job_record* job);
int release_job(job_record* job);
void rewind_job(job_record* job, int flags);  // 1 control file, 2 data file
int increment_job_retries(job_record* job);
int requeue_job(job_record* job, int fail);
int delete_job(job_record* job);
// Takes a finished job out of the queue without deleting anything: its
// control file is renamed to "<job>.QCK" (kept aside: never loaded, never
// deleted, its name never reused) beside its data and diagnostics files.
// 1 when renamed; the name given back in kept_name (JOB_NAME_SIZE bytes).
int set_job_aside(job_record* job, char* kept_name);
// Status bits (with JOB_CONTROL_OPEN while the control file is open), or -1
// when the job is in neither list.
int32_t get_job_status(job_record* job, int32_t* type_out, int32_t* state_out);
job_record* find_job_by_name(const char* control_name);

#pragma pack(push, 1)
struct queue_counts {
    uint32_t size;  // must be 36
    uint32_t core_jobs, outgoing_jobs;
    uint32_t core_due, outgoing_due;
    uint32_t core_waiting, outgoing_waiting;
    uint32_t core_other, outgoing_other;
};
#pragma pack(pop)
static_assert(sizeof(queue_counts) == 36, "queue_counts is 36 bytes");
int count_queue_jobs(queue_counts* counts);

// Scans ------------------------------------------------------------------------
// type 0 core, 1 outgoing, 2 both (core first). Filters: 0 every job not
// deleted, 1 ready and due, 2 failed, 3 complete, 6 ready, due and never
// retried; others match nothing. Claimed jobs match (the caller checks).
job_record* open_queue_scan(int type, int filter, queue_scan** scan_out);
job_record* next_queue_job(queue_scan* scan);
// Ends the scan; deleted jobs are purged at most once a minute and only when
// no scan is open.
void end_queue_scan(queue_scan* scan);

// No deleted job leaves the lists (its record stays valid) from a hold until
// its release, as while a scan is open: for a caller that keeps a job it has
// given back and claims it again later. Holds nest.
void hold_job_records();
void release_job_records();

// Retry schedule ----------------------------------------------------------------
// Next attempt = now + RETRYPERIOD, stretched by the retry count in mode 1.
void set_next_attempt(job_record* job);
int32_t retry_delay_seconds(int32_t retries);

// Failed jobs kept aside (.QCK) are deleted, with their data and diagnostics
// files and a system message each, once older than a job may wait in the
// queue (the retry delays of MAXRETRIES attempts, kept_job_lifetime_seconds).
// The number deleted.
int age_out_kept_jobs();
int64_t kept_job_lifetime_seconds();

// Start and end --------------------------------------------------------------
// Clears temporary control files and loads the core ("MG*.QCF") and
// outgoing ("MO*.QCF") jobs of the queue directory. A control file that is
// damaged (no status line, cut short, or without its data file) is renamed
// to .QCX, reported as a system message and left for the administrator.
// Returns the number of jobs loaded.
int queue_startup();
// The same, but only the clearing and the noting of names happen now: the
// control files are read by a thread of their own, each job joining its
// list when read, so that new mail moves at once however many jobs wait.
// The number of control files found.
int queue_startup_in_background();
// Stops a background load, then frees both lists and every record (jobs
// still open are closed).
void queue_shutdown();
