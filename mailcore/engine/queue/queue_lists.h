// The two job lists and their bookkeeping, shared by the life-cycle, scan
// and load units of the queue. Everything here is called with the queue
// lock held.
#pragma once

#include <cstdint>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/queue/job_record.h"

// The core list for queue type 0 (and any type but 1), the outgoing list
// for type 1. Their ordinals are renumbered by each purge; in between, new
// jobs at the front leave the others' ordinals as they were (nothing in the
// core addresses a job by its ordinal).
list_header* job_list(int type);
bool in_a_job_list(const job_record* job);
// Counts purges so that a scan knows whether the node it stopped at can
// still be trusted.
uint32_t purge_generation();
// Removes every deleted job from both lists and frees its record.
void purge_deleted_jobs();
// Closes whatever is open and frees the record and its copies.
void free_job_record(job_record* job);
// Frees every job of both lists.
void clear_job_lists();
// Forgets open scans and the time of the last purge (start and shut-down).
void reset_scan_bookkeeping();
