/*
 * Chooses the tasks that belong to one routing phase, writes the job to a temporary copy and runs
 * them over it. A first pass over the list finds out what kind of copy is needed. Tasks for the
 * whole message run next, then the per-part ones, which get each part in a file of its own.
 * Everything works on the same copy, and the first handled exception stops what is left. The copy
 * goes back into the job only after a run without an exception.
 */
#include <windows.h>

#include <cstdio>

#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/export/write_job_to_file.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/store/parts/attachment_entries.h"
#include "mailcore/store/policies/policy_runner.h"

namespace {

constexpr source_id kPolicySource = 22000;

// Both sides are reduced to bool, so a phase other than 0 means prefilter. A task with
// TASK_PREFILTER set matches phase 1 and not phase 0; a disabled task matches neither.
bool in_phase(const policy_task& task, int phase) {
    return !(task.flags & TASK_DISABLED) && ((task.flags & TASK_PREFILTER) != 0) == (phase != 0);
}

bool applies(const policy_task& task, const job_info& info) {
    return !(task.flags & TASK_LOCAL_ONLY) || (info.flags & JF_LOCAL);
}

// There is no way to stop the walk early, so the callbacks test their own result first and return
// at once when it is negative.
template <typename Fn>
void for_each_task(const list_header* tasks, Fn fn) {
    for (list_node* n = tasks->first; n; n = n->next) fn(*static_cast<const policy_task*>(dlist_element(tasks, n)));
}

// The per-part tasks over every part that is neither a multipart nor a
// message. -1 when one of them handled an exception.
int run_part_tasks(const list_header* tasks, int phase, const char* copy, job_record* job, const job_info& info) {
    message_parts context{};
    list_header entries{};
    keep_message_open(&context);
    if (!open_message_parts(copy, &context, &entries)) {
        close_message_parts(&context, &entries);
        return 1;
    }
    int result = 1;
    for (list_node* n = entries.first; n && result > 0; n = n->next) {
        const auto* entry = static_cast<const attachment_entry*>(dlist_element(&entries, n));
        if (!entry->part || entry->part->type == PART_MULTIPART || entry->part->type == PART_MESSAGE) continue;
        char part_file[MAX_PATH];
        if (!make_temp_file_name(part_file, sizeof part_file)) continue;
        // A part that cannot be saved is passed over without running a task; its temporary name is
        // still deleted below.
        if (save_attachment_entry(&context, entry, part_file, 0)) {
            for_each_task(tasks, [&](const policy_task& task) {
                if (result < 0 || !in_phase(task, phase) || !(task.flags & TASK_PER_MIME_PART) || !applies(task, info)) return;
                write_system_message_fmt(kPolicySource, MSG_DEBUGGING,
                                         phase ? "Starting prefilter task '%s'" : "Starting postfilter task '%s'",
                                         task.name);
                // The program examines the part file but also gets the copy of the whole message.
                // Only a negative result stops the loops: a task that could not run or timed out
                // (0) lets the next one start.
                if (run_policy_task(&task, part_file, copy, job, &info, entry->display_name) < 0) result = -1;
            });
        }
        DeleteFileA(part_file);
    }
    close_message_parts(&context, &entries);
    return result;
}

}  // namespace

int run_policy_tasks(job_record* job, const list_header* tasks, int phase) {
    if (!tasks || !tasks->count) return 0;
    // all_local starts true and is cleared by the first task in this phase without
    // TASK_LOCAL_ONLY. If it stays true and the job is not local, no task could apply and no copy
    // is made.
    bool any = false, per_part = false, whole = false, changes = false, all_local = true;
    for_each_task(tasks, [&](const policy_task& task) {
        if (!in_phase(task, phase)) return;
        any = true;
        if (task.flags & TASK_PER_MIME_PART) per_part = true;
        // A header-only copy is enough only when each task in the phase is header-only, handles no
        // parts and rewrites nothing. One per-part task forces the full copy, since parts cannot
        // be taken from a header.
        if ((task.flags & TASK_PER_MIME_PART) || !(task.flags & TASK_HEADER_ONLY) || (task.flags & TASK_MAY_REWRITE))
            whole = true;
        if (task.flags & TASK_MAY_REWRITE) changes = true;
        if (!(task.flags & TASK_LOCAL_ONLY)) all_local = false;
    });
    if (!any) return 1;
    job_info info{};
    if (!get_job_info(job, &info)) return 0;
    if ((info.flags & JF_POLICIES_DONE) || (all_local && !(info.flags & JF_LOCAL))) return 1;
    char copy[MAX_PATH];
    if (!make_temp_file_name(copy, sizeof copy) || !write_job_to_file(job, copy, whole ? 0 : EXPORT_HEADER_ONLY)) return 0;
    int result = 1;
    for_each_task(tasks, [&](const policy_task& task) {
        if (result < 0 || !in_phase(task, phase) || (task.flags & TASK_PER_MIME_PART) || !applies(task, info)) return;
        write_system_message_fmt(kPolicySource, MSG_DEBUGGING,
                                 phase ? "Starting non-MIME prefilter task '%s'" : "Starting non-MIME postfilter task '%s'",
                                 task.name);
        // The copy serves as both the examined file and the message file. The fixed part name
        // makes ~F expand to "unknown" and ~Z to "-", as it has no dot.
        if (run_policy_task(&task, copy, copy, job, &info, "unknown") < 0) result = -1;
    });
    // The parts are read from the copy after the whole-message tasks have run, so a change they
    // made to it is what the part tasks see.
    if (result > 0 && per_part) result = run_part_tasks(tasks, phase, copy, job, info);
    // The flag alone decides this; nothing compares the copy with the job. Since TASK_MAY_REWRITE
    // also set whole above, a header-only copy can never replace the job's data.
    if (result > 0 && changes) {
        write_system_message_fmt(kPolicySource, MSG_NORMAL, "POLICY: Job data updated for job '%s'", info.job_id);
        copy_job_data_file(job, copy);
    }
    DeleteFileA(copy);
    return result;
}
