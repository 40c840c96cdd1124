#include "mailcore/engine/queue/queue_lists.h"

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/queue/job_internal.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_stream.h"

namespace {

struct job_lists {
    list_header core, outgoing;
    uint32_t purges = 0;
    job_lists() {
        dlist_init(&core, sizeof(job_record), LIST_KEEP_POINTER, 0);
        dlist_init(&outgoing, sizeof(job_record), LIST_KEEP_POINTER, 0);
    }
};

job_lists& lists() {
    static job_lists l;
    return l;
}

bool list_holds(const list_header* list, const job_record* job) {
    for (list_node* n = list->first; n; n = n->next) {
        if (n->data == job) return true;
    }
    return false;
}

// One pass over the list; the ordinals are renumbered once at its end, not
// at every removal.
void purge_list(list_header* list) {
    list_node* n = list->first;
    while (n) {
        list_node* next = n->next;
        auto* job = static_cast<job_record*>(n->data);
        if (job->status & JOB_DELETED) {
            free_job_record(job);
            dlist_remove_unnumbered(list, n);
        }
        n = next;
    }
    dlist_renumber(list);
}

void free_list(list_header* list) {
    for (list_node* n = list->first; n; n = n->next) free_job_record(static_cast<job_record*>(n->data));
    dlist_clear(list);
}

}  // namespace

list_header* job_list(int type) { return type == 1 ? &lists().outgoing : &lists().core; }

// A handle may be stale (its job purged), so membership is decided by the
// lists themselves, never by reading the record.
bool in_a_job_list(const job_record* job) {
    return list_holds(&lists().core, job) || list_holds(&lists().outgoing, job);
}

uint32_t purge_generation() { return lists().purges; }

void purge_deleted_jobs() {
    purge_list(&lists().core);
    purge_list(&lists().outgoing);
    lists().purges++;
}

void free_job_record(job_record* job) {
    if (!job) return;
    qs_close(job->control);
    qs_close(job->data);
    free_job_copies(job);
    tracked_free(job);
}

void clear_job_lists() {
    free_list(&lists().core);
    free_list(&lists().outgoing);
    lists().purges++;
}
