// Submits a builder's message as a new core-queue job: one recipient per
// address of To and Cc, the message file's bytes as the job's data with
// every line ending in CR LF.
#include <windows.h>

#include <cstring>

#include "mailcore/engine/compose/builder_record.h"
#include "mailcore/engine/compose/job_text_file.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/store/headers/addresses.h"

namespace {

constexpr int kElementSize = 252;
constexpr int kAddressSize = 256;

// 1 with every bare address of the list added, 0 when one could not be.
int add_list_recipients(job_record* job, const char* list, int* added) {
    int position = 0;
    while (list && list[position]) {
        char element[kElementSize];
        int next = next_address_in_list(element, list, position);
        if (next <= position) return 0;
        position = next;
        if (strstr(element, "<>")) continue;  // an empty address names no one
        char address[kAddressSize];
        if (!extract_address(address, element, sizeof address)) return 0;
        if (!address[0]) continue;
        if (add_job_recipient(job, address) != 1) return 0;
        ++*added;
    }
    return 1;
}

}  // namespace

job_record* compose_submit(message_builder* builder, const char* sender) {
    message_builder* b = valid_builder(builder);
    if (!b || !b->to || !b->to[0]) return nullptr;
    if (!b->written_path[0]) {
        char path[MAX_PATH];
        if (!make_temp_file_name(path, sizeof path)) return nullptr;
        if (!compose_write_file(b, path)) return nullptr;
        strcpy(b->written_path, path);
    }

    char postmaster[300];
    const char* envelope = sender;
    if (!envelope || !*envelope) envelope = b->from;
    if (!envelope || !*envelope) {
        snprintf(postmaster, sizeof postmaster, "postmaster@%s", builder_host_name());
        envelope = postmaster;
    }

    job_record* job = create_job(QUEUE_CORE, envelope, nullptr, b->job_flags);
    if (!job) return nullptr;
    int added = 0;
    // A message that reaches no one would be reported as sent: refuse it.
    if (!add_list_recipients(job, b->to, &added) || !add_list_recipients(job, b->cc, &added) || added == 0 ||
        !append_text_file_to_job(job, b->written_path)) {
        requeue_job(job, 1);
        return nullptr;
    }
    return job;
}
