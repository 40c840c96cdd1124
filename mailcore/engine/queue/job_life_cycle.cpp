// Creating, opening, closing, requeueing and deleting jobs. Whether a job
// is free and claiming it are decided together under the queue lock, so no
// two threads ever hold one job.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_internal.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_lists.h"
#include "mailcore/engine/queue/queue_lock.h"
#include "mailcore/engine/queue/queue_messages.h"
#include "mailcore/engine/queue/queue_names.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/queue/queue_stream.h"

namespace {

// Takes a job record and its files through their life together. Creation writes the control file
// under a temporary name, opening claims the job and rereads the header, closing settles the
// recipients, writes the status line, syncs and renames, and deletion removes the files but leaves
// the record in memory. JOB_CLAIMED and owner_thread carry the claim, and job->control tells
// whether the control file is open. open_job takes its claim under the queue lock and does the
// slower file work after letting it go. A job that was created or opened has to be given back,
// normally with close_job or requeue_job.
uint32_t this_thread() { return static_cast<uint32_t>(GetCurrentThreadId()); }

bool claimed_by_me(const job_record* job) {
    return (job->status & JOB_CLAIMED) && job->owner_thread == this_thread();
}

// Streams and copies have to be gone before this runs, since another thread may claim the job the
// moment the lock is let go.
void release_claim(job_record* job) {
    queue_lock_guard lock;
    job->status &= ~JOB_CLAIMED;
    job->owner_thread = 0;
}

// Offsets found in an earlier opening must not be written to again; -1 marks an unknown one, as 0
// is a valid offset.
void reset_positions(job_record* job) {
    job->flags_pos = -1;
    clear_current_recipient(job);
}

// Opens the control file of a job this thread holds and reads its header.
bool open_control_file(job_record* job) {
    char path[QUEUE_PATH_SIZE];
    job->control = qs_open(job_control_path(job, path), QS_EXCLUSIVE, ALLOC_JOB_STREAM);
    if (!job->control) return false;
    job->message_size = 0;
    job->bytes_read = 0;
    reset_positions(job);
    // A file without a readable header is closed again and the pointer cleared, because the rest
    // of the code takes a non-null control as an open, parsed file.
    if (!read_control_header(job)) {
        qs_close(job->control);
        job->control = nullptr;
        return false;
    }
    return true;
}

bool ensure_control_open(job_record* job) {
    if (job->control) return true;
    // open_job refuses a job that is already claimed, even by the calling thread, so a claim held
    // here goes straight to the file.
    return claimed_by_me(job) ? open_control_file(job) : open_job(job) == 1;
}

// Walks every recipient from the first and moves each to the state that
// `settled` gives for it (-1 leaves it).
void settle_recipients(job_record* job, int (*settled)(int state),
                       const packed_date* next_attempt) {
    // Offset 0 will do as the start because read_recipient_block passes over lines until it meets
    // a BA: line. The state rewrite returns to the old position, so the walk goes on with the
    // following block.
    qs_seek(job->control, 0);
    while (read_recipient_block(job)) {
        int to = settled(job->recipient_state);
        if (to >= 0) set_recipient_state(job, to, next_attempt);
    }
}

// At close, work in progress is taken as done and a transient failure as
// ready for the next attempt.
int settled_at_close(int state) {
    if (state == RCPT_PENDING) return RCPT_COMPLETE;
    if (state == RCPT_TRANSIENT) return RCPT_READY;
    return -1;
}

// A requeued job tries again everything that was under way.
int settled_at_requeue(int state) {
    return state == RCPT_PENDING || state == RCPT_TRANSIENT ? RCPT_READY : -1;
}

void delete_queue_file(const char* path, const char* kind) {
    make_queue_file_writable(path);
    if (DeleteFileA(path)) return;
    DWORD error = GetLastError();
    // A file that is already gone counts as deleted; other failures are only reported, so
    // delete_job goes on to the remaining files.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    queue_message(15, "Queue: %s file delete failed (%lX) for %s", kind,
                  static_cast<unsigned long>(error), path);
}

// Undoes a creation that failed part way: nothing of it is left behind.
void discard_unlisted_job(job_record* job) {
    char path[QUEUE_PATH_SIZE];
    // An open stream shows that this creation made the control file. When the exclusive create
    // failed, a file of that name may belong to something else and is left alone.
    if (job->control) {
        qs_close(job->control);
        job->control = nullptr;
        DeleteFileA(job_control_path(job, path));
    }
    DeleteFileA(job_data_path(job, path));
    free_job_copies(job);
    tracked_free(job);
}

}  // namespace

void change_job_status(job_record* job, uint32_t set, uint32_t clear) {
    queue_lock_guard lock;
    job->status = (job->status | set) & ~clear;
}

job_record* create_job(int type, const char* sender, const packed_date* next_attempt,
                       job_flags flags) {
    char letter = queue_type_letter(type);
    if (!letter || (sender && has_line_break(sender))) return nullptr;
    char stem[9];
    if (!reserve_job_name(letter, stem)) return nullptr;
    auto* job = static_cast<job_record*>(tracked_calloc(sizeof(job_record), ALLOC_JOB_CREATED));
    char path[QUEUE_PATH_SIZE];
    if (!job) {
        char name[JOB_NAME_SIZE];
        std::snprintf(name, sizeof name, "%s.QDF", stem);
        DeleteFileA(queue_file_path(path, name));
        return nullptr;
    }
    std::snprintf(job->control_name, JOB_NAME_SIZE, "%s.QCF", stem);
    std::snprintf(job->data_name, JOB_NAME_SIZE, "%s.QDF", stem);
    std::snprintf(job->diag_name, JOB_NAME_SIZE, "%s.QJD", stem);
    job->temporary_control = 1;
    job->queue_type = type;
    job->state = JOB_READY;
    job->flags = flags;
    job->next_attempt = next_attempt ? *next_attempt : default_packed_date();
    get_packed_date(&job->submitted);
    reset_positions(job);
    job->sender = tracked_strdup(sender ? sender : "", ALLOC_JOB_SENDER);
    job->control = qs_open(job_control_path(job, path), QS_CREATE_EXCLUSIVE, ALLOC_JOB_STREAM);
    if (!job->sender || !job->control || !write_control_header(job, next_attempt)) {
        discard_unlisted_job(job);
        return nullptr;
    }
    // Claimed before it is listed, so a thread that finds the job in the list is refused by
    // open_job until the claim is given back.
    job->status = JOB_NEW | JOB_CLAIMED;
    job->owner_thread = this_thread();
    if (type == QUEUE_CORE || type == QUEUE_OUTGOING) {
        queue_lock_guard lock;
        list_header* list = job_list(type);
        // New jobs go to the front; the rest keep their ordinals until the
        // next purge renumbers the list, so a new job costs the same
        // however long the queue is.
        list_node* node = list->first ? dlist_insert_before_unnumbered(list, list->first, job, ALLOC_JOB_CREATED)
                                      : dlist_append(list, job, ALLOC_JOB_CREATED);
        if (!node) {
            // Out of memory: a job no list holds would never be delivered.
            discard_unlisted_job(job);
            return nullptr;
        }
    }
    return job;
}

job_record* create_job_basic(int type, const char* sender, const packed_date* next_attempt) {
    return create_job(type, sender, next_attempt, 0);
}

int open_job(job_record* job) {
    if (!job) return 0;
    {
        queue_lock_guard lock;
        if (job->status & (JOB_DELETED | JOB_CLAIMED)) return 0;
        job->status |= JOB_CLAIMED;
        // Cleared at each opening, so that the first recipient set ready or transient without a
        // date works out the next attempt afresh.
        job->status &= ~JOB_NEXT_ATTEMPT_SET;
        job->owner_thread = this_thread();
    }
    replace_extension(job->diag_name, job->control_name, ".QJD");
    if (!open_control_file(job)) {
        release_claim(job);
        return 0;
    }
    return 1;
}

int close_job(job_record* job) {
    if (!job || (job->status & JOB_DELETED)) return 0;
    change_job_status(job, 0, JOB_NEW);
    int result = 1;
    if (job->state != JOB_FAILED) {
        if (!ensure_control_open(job)) {
            // Never leave a job claimed by a thread that has given it back.
            if (claimed_by_me(job)) {
                close_data_stream(job);
                free_job_copies(job);
                release_claim(job);
            }
            return 0;
        }
        // With no date given, set_recipient_state works out the next attempt at most once per
        // opening, so several transient recipients share one date.
        settle_recipients(job, settled_at_close, nullptr);
    }
    if (job->control) {
        // The limit itself is still allowed: with max_retries at 5, a job with 5 retries keeps its
        // state and one with 6 fails.
        if (job->retries > current_queue_settings().max_retries) job->state = JOB_FAILED;
        write_status_line(job);
        // A job's state counts once it is on the disk: a message taken in
        // (its data and control file) or delivered (its recipient marked
        // complete) survives a power cut from here on.
        if (!qs_sync(job->data) || !qs_sync(job->control)) result = 0;
        // The stream holds the file with sharing denied, so it has to be closed before the rename.
        // The sync comes earlier still, so that the contents reach the disk before the final name
        // does.
        close_control_stream(job);
        if (job->temporary_control) {
            // Only now does the job become visible to a later start.
            char from[QUEUE_PATH_SIZE], to[QUEUE_PATH_SIZE];
            job_control_path(job, from);
            queue_file_path(to, job->control_name);
            if (MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH)) {
                // job_control_path follows this flag, so it changes only after the rename has
                // worked; after a failure the job is still found under its temporary name.
                job->temporary_control = 0;
            } else {
                result = 0;
            }
        }
    }
    close_data_stream(job);
    free_job_copies(job);
    release_claim(job);
    return result;
}

int release_job(job_record*) { return 1; }

int increment_job_retries(job_record* job) {
    if (!job || !job->control) return 0;
    job->retries++;
    return 1;
}

int requeue_job(job_record* job, int fail) {
    if (!job || (job->status & JOB_DELETED)) return 0;
    // A job not closed since its creation has no final control file yet, so it is dropped instead
    // of queued again.
    if (job->status & JOB_NEW) return delete_job(job);
    if (fail) {
        job->state = JOB_FAILED;
    } else {
        job->state = JOB_READY;
        set_next_attempt(job);
        change_job_status(job, JOB_NEXT_ATTEMPT_SET, 0);
        if (ensure_control_open(job)) {
            // This has to come before close_job, which would take pending recipients as complete
            // and so end their delivery; here they become ready again.
            settle_recipients(job, settled_at_requeue, &job->next_attempt);
        }
    }
    int result = close_job(job);
    release_job(job);
    return result;
}

int delete_job(job_record* job) {
    if (!job) return 0;
    {
        queue_lock_guard lock;
        if (job->status & JOB_DELETED) return 0;
        if ((job->status & JOB_CLAIMED) && job->owner_thread != this_thread()) return 0;
        // Both bits are left set, so open_job refuses the job and find_job_by_name passes over it
        // while its record is still listed.
        job->status |= JOB_DELETED | JOB_CLAIMED;
        job->owner_thread = this_thread();
    }
    char path[QUEUE_PATH_SIZE];
    // The .QIF names stand in the DI: lines of the recipient blocks, so the blocks are walked
    // before the control file goes. When it cannot be opened, the other files are still deleted.
    if (job->control || open_control_file(job)) {
        qs_seek(job->control, 0);
        while (read_recipient_block(job)) {
            const char* name = job->recipient_diag;
            if (diagnostic_name_set(name)) DeleteFileA(queue_file_path(path, name));
        }
    }
    close_control_stream(job);
    delete_queue_file(job_control_path(job, path), "QCF");
    close_data_stream(job);
    if (job->data_name[0]) delete_queue_file(job_data_path(job, path), "QDF");
    if (job->diag_name[0]) DeleteFileA(queue_file_path(path, job->diag_name));
    free_job_copies(job);
    return 1;
}

int set_job_aside(job_record* job, char* kept_name) {
    if (!job) return 0;
    {
        queue_lock_guard lock;
        if (job->status & JOB_DELETED) return 0;
        if ((job->status & JOB_CLAIMED) && job->owner_thread != this_thread()) return 0;
    }
    close_control_stream(job);
    close_data_stream(job);
    char from[QUEUE_PATH_SIZE], to[QUEUE_PATH_SIZE];
    replace_extension(kept_name, job->control_name, ".QCK");
    job_control_path(job, from);
    queue_file_path(to, kept_name);
    if (!MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH)) return 0;
    {
        queue_lock_guard lock;
        job->status |= JOB_DELETED | JOB_CLAIMED;
        job->owner_thread = this_thread();
    }
    free_job_copies(job);
    return 1;
}

int32_t get_job_status(job_record* job, int32_t* type_out, int32_t* state_out) {
    if (!job) return -1;
    queue_lock_guard lock;
    if (!in_a_job_list(job)) return -1;
    if (type_out) *type_out = job->queue_type;
    if (state_out) *state_out = job->state;
    return static_cast<int32_t>(job->status | (job->control ? JOB_CONTROL_OPEN : 0u));
}

// Searches the core list only, ignoring case. The job comes back unclaimed, so the caller still
// has to open it and must expect open_job to refuse if another thread was quicker.
job_record* find_job_by_name(const char* control_name) {
    if (!control_name) return nullptr;
    queue_lock_guard lock;
    for (list_node* n = job_list(QUEUE_CORE)->first; n; n = n->next) {
        auto* job = static_cast<job_record*>(n->data);
        if (!(job->status & (JOB_DELETED | JOB_CLAIMED)) &&
            lstrcmpiA(job->control_name, control_name) == 0) {
            return job;
        }
    }
    return nullptr;
}

int count_queue_jobs(queue_counts* counts) {
    if (!counts || counts->size != sizeof(queue_counts)) return -1;
    packed_date now;
    get_packed_date(&now);
    uint32_t size = counts->size;
    std::memset(counts, 0, sizeof *counts);
    counts->size = size;
    queue_lock_guard lock;
    for (int type = QUEUE_CORE; type <= QUEUE_OUTGOING; ++type) {
        uint32_t* jobs = type ? &counts->outgoing_jobs : &counts->core_jobs;
        uint32_t* due = type ? &counts->outgoing_due : &counts->core_due;
        uint32_t* waiting = type ? &counts->outgoing_waiting : &counts->core_waiting;
        uint32_t* other = type ? &counts->outgoing_other : &counts->core_other;
        for (list_node* n = job_list(type)->first; n; n = n->next) {
            auto* job = static_cast<job_record*>(n->data);
            ++*jobs;
            // Each job falls into exactly one group: 3 ready jobs due, 2 ready for later and 1
            // failed give jobs 6, due 3, waiting 2 and other 1. A job whose time equals now is
            // due.
            if (job->state != JOB_READY) {
                ++*other;
            } else if (compare_packed_dates(&job->next_attempt, &now) <= 0) {
                ++*due;
            } else {
                ++*waiting;
            }
        }
    }
    return 1;
}
