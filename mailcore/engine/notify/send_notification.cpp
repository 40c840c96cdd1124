/*
 * Sends an automatic notice to a single address; delivery confirmations take the same path.
 * send_notification() checks the recipient, expands the template into a temporary file and then
 * inspects the result: text that opens with its own header block is appended to a new job as
 * written, anything else becomes the body of a composed message. Refusals and failures do not
 * return early but run on to the end, where the job's position is restored and the report file
 * deleted. Callers must therefore not use the report stream or file after the call.
 */
#include "mailcore/engine/notify/send_notification.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "mailcore/engine/compose/job_text_file.h"
#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/joblog/job_log.h"
#include "mailcore/engine/notify/notice_template.h"
#include "mailcore/engine/addresses/notifiable_address.h"
#include "mailcore/engine/notify/notice_support.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/store/headers/addresses.h"

namespace {

constexpr int kAddressSize = 512;
constexpr int kHeaderLineSize = 1024;

// The expansion starts with header lines and an empty line after them: the
// template wrote the whole message.
bool brings_own_header(const char* path) {
    FILE* in = fopen(path, "rb");
    if (!in) return false;
    char line[kHeaderLineSize];
    // header turns true only at an empty line that follows at least one header line. A text that
    // begins with an empty line, or ends before one is met, counts as a body.
    bool first = true, header = false;
    while (fgets(line, sizeof line, in)) {
        size_t length = strcspn(line, "\r\n");
        if (length == 0) {
            header = !first;
            break;
        }
        // A line starting with a blank continues the header line before it; as the first line it
        // has nothing to continue, so the text is a body.
        if (line[0] == ' ' || line[0] == '\t') {
            if (first) break;
            continue;
        }
        // The name must run right up to a colon. "Subject: x" passes, while "Dear user:" stops at
        // the blank and "Hello" has no colon, so ordinary prose is taken as a body.
        size_t name = strcspn(line, ": \t");
        if (name == 0 || line[name] != ':') break;
        bool printable = true;
        for (size_t i = 0; i < name; ++i)
            if (static_cast<unsigned char>(line[i]) < 33 || static_cast<unsigned char>(line[i]) > 126) printable = false;
        if (!printable) break;
        first = false;
    }
    fclose(in);
    return header;
}

// Queues the expansion as the complete message. Delivery follows the recipients added to the job
// here, not the To line the template wrote.
bool submit_as_written(const char* expanded, const char* recipient, int flags, const char* sender) {
    job_record* notice =
        create_job((flags & NOTICE_CORE_QUEUE) ? QUEUE_CORE : QUEUE_OUTGOING, sender, nullptr, JF_NOFILTER);
    if (!notice) return false;
    char bare[kAddressSize];
    extract_address(bare, recipient, sizeof bare);
    bool ok = bare[0] && add_job_recipient(notice, bare) == 1;
    // When the copy is asked for, it is part of the notice: failing to add "Postmaster" fails the
    // whole submission.
    if (ok && (flags & NOTICE_COPY_POSTMASTER) && current_core_config().zf_notify)
        ok = add_job_recipient(notice, "Postmaster") == 1;
    if (ok) ok = append_text_file_to_job(notice, expanded);
    if (!ok) {
        requeue_job(notice, 1);
        return false;
    }
    close_job(notice);
    release_job(notice);
    return true;
}

bool submit_built(const char* expanded, job_record* job, const char* recipient, int flags, const char* sender,
                  const char* subject) {
    std::string original;
    // The flag without a job gives a plain notice. A job whose message cannot be copied stops the
    // notice instead, so it never goes out lacking the attachment that was asked for.
    if ((flags & NOTICE_ATTACH_ORIGINAL) && job) {
        original = copy_job_message(job);
        if (original.empty()) return false;
    }
    message_builder* b = compose_new(original.empty() ? COMPOSE_PLAIN : COMPOSE_MIXED, 0);
    if (!b) {
        if (!original.empty()) DeleteFileA(original.c_str());
        return false;
    }
    // An unusable sender is replaced in the From field only; compose_submit() below still gets the
    // sender as it was passed in.
    std::string from = notice_from_text(sender);
    compose_set_field(b, COMPOSE_TO, recipient);
    if ((flags & NOTICE_COPY_POSTMASTER) && current_core_config().zf_notify) compose_set_field(b, COMPOSE_CC, "Postmaster");
    compose_set_field(b, COMPOSE_FROM, from.c_str());
    compose_set_field(b, COMPOSE_SUBJECT, subject && *subject ? subject : "Mail delivery notice");
    compose_set_field(b, COMPOSE_BODY_FILE, expanded);
    compose_set_field(b, COMPOSE_JOB_FLAGS, compose_number(JF_NOFILTER));
    if (!original.empty())
        compose_add_attachment(b, original.c_str(), nullptr, nullptr, COMPOSE_TEXT, COMPOSE_WHOLE_MESSAGE, 0);
    job_record* notice = compose_submit(b, sender);
    if (notice) {
        close_job(notice);
        release_job(notice);
    }
    compose_free(b);
    if (!original.empty()) DeleteFileA(original.c_str());
    // The pointer is only compared with null, because the record was already released above.
    return notice != nullptr;
}

}  // namespace

int send_notification(FILE* report_stream, const char* report_path, job_record* job, const char* recipient,
                       int flags, const char* template_path, const char* sender, const char* extra, void* console,
                       const char* subject) {
    // Closing comes first so that report lines still in the stream's buffer reach the file before
    // the expansion reads it, and because Windows will not delete a file that the C runtime still
    // holds open.
    if (report_stream) fclose(report_stream);
    int32_t position = job ? get_job_file_position(job, 2) : -1;
    // Refused recipients leave this value as it is. It changes to NOTICE_NOT_SENT once a notice is
    // really owed, so a caller can tell "no one to tell" from a failure.
    int result = NOTICE_NOT_DUE;
    char single[kAddressSize];
    // A missing or null sender is passed over silently; the two refusals that follow are logged
    // and printed.
    if (!recipient || !*recipient || std::strstr(recipient, "<>")) {
        // Nobody to tell: the null sender ("<>", "Mail Delivery System <>").
    } else if (!single_notice_address(recipient, single, sizeof single)) {
        // A list, or no mailbox at all: a notice goes to one address or to
        // nobody, never to the others a sender typed beside its own.
        const char* text = "Notification discarded - not one valid address.";
        write_log_entry('E', recipient, text, job);
        notice_print(console, "   %.30s - %s", recipient, text);
    } else if (!is_notifiable_address(recipient)) {
        const char* text = "Notification discarded - potential loop.";
        write_log_entry('E', recipient, text, job);
        notice_print(console, "   %.30s - %s", recipient, text);
    } else {
        result = NOTICE_NOT_SENT;
        char expanded[MAX_PATH];
        if (!make_temp_file_name(expanded, sizeof expanded)) {
            notice_print(console, "   Error creating job while preparing notification.");
            // An empty name tells the cleanup below that there is no file to delete.
            expanded[0] = '\0';
        } else if (!expand_notice_template(template_path, expanded, job, report_path, single, extra)) {
            notice_print(console, "   Failed opening notification text file '%s'.", template_path ? template_path : "");
        } else {
            // The test reads the expanded file, not the template, so any codes in the header lines
            // are already filled in.
            bool sent = brings_own_header(expanded) ? submit_as_written(expanded, single, flags, sender)
                                                    : submit_built(expanded, job, single, flags, sender, subject);
            if (sent)
                result = NOTICE_SENT;
            else
                notice_print(console, "   Error creating job while preparing notification.");
        }
        if (expanded[0]) DeleteFileA(expanded);
    }
    if (job && position >= 0) seek_job_file(job, position, 2);
    if (report_path) DeleteFileA(report_path);
    return result;
}

// Sends the confirmation to the given sender, with no copy to the postmaster and no original
// attached. Only sender_class 1 selects the core queue. The result is dropped, so the caller does
// not learn of a failure. As the extra text is null, a ~A in the template prints "[Address
// unavailable]".
void send_confirmation(job_record* job, const char* sender, int sender_class, const char* report_path,
                       void* console) {
    char from[300];
    snprintf(from, sizeof from, "postmaster@%s", current_core_run_settings().myname);
    send_notification(nullptr, report_path, job, sender, sender_class == 1 ? NOTICE_CORE_QUEUE : 0,
                      current_core_run_settings().confirmfile, from, nullptr, console, "Delivery confirmation");
}
