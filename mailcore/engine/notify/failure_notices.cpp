// Failure notices: one report of every failed recipient with its
// diagnostics, sent to the job's envelope sender (never to a header address,
// which a forger may set) with the message attached.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/joblog/job_log.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/addresses/notifiable_address.h"
#include "mailcore/engine/notify/send_notification.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/resource/resource_file.h"

namespace {

constexpr int kJobDiagnosticsHeading = 9;

// Copies a diagnostics file's lines; false when it could not be opened.
bool copy_file_lines(FILE* out, const char* path) {
    FILE* in = fopen(path, "rb");
    if (!in) return false;
    char buffer[4096];
    size_t got;
    char last = '\n';
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
        for (size_t i = 0; i < got; ++i)
            if (buffer[i] != '\r') fputc(buffer[i], out);
        last = buffer[got - 1];
    }
    if (last != '\n') fputc('\n', out);
    fclose(in);
    return true;
}

void write_job_heading(FILE* out) {
    unsigned length = 0;
    void* text = load_resource_item(kJobDiagnosticsHeading, RESOURCE_TEXT, nullptr, &length);
    if (text) {
        fwrite(text, 1, length, out);
        if (length && static_cast<char*>(text)[length - 1] != '\n') fputc('\n', out);
        tracked_free(text);
    }
}

// A failed job whose sender may not be told is deleted all the same, but
// not without a trace: a notice that failed (a double bounce, sent from the
// null sender) or a sender that is an automatic mailer or no one address.
void report_untold_failure(job_record* job, const job_info& info) {
    const char* sender = info.sender && info.sender[0] ? info.sender : "<>";
    bool double_bounce = !info.sender || !info.sender[0] || std::strstr(info.sender, "<>");
    const char* text = double_bounce ? "Double bounce - a notice could not be delivered; nobody to tell"
                                     : "Failure not reported to the sender (no address a notice may go to)";
    // The loop guard has logged the other cases already.
    if (double_bounce) write_log_entry('E', sender, text, job);
    write_system_message_fmt(9200, 10, "Core: job %s from %.60s failed: %s.", info.job_id, sender, text);
}

}  // namespace

int send_failure_notices(job_record* job, int all_unfinished) {
    if (!job) return 0;
    char report[MAX_PATH];
    FILE* out = make_temp_file_name(report, sizeof report) ? fopen(report, "wt") : nullptr;
    if (!out) {
        core_output("\n*** Error creating temporary file for error notification.\n");
        return 0;
    }
    bool written = false;
    char path[MAX_PATH];
    if (get_job_diagnostic_path(job, 2, path)) {
        write_job_heading(out);
        copy_file_lines(out, path);
        written = true;
    }
    rewind_job(job, 1);
    job_info info{};
    while (char* address = next_job_recipient(job, 0, &info)) {
        bool failed = info.recipient_state == RCPT_FAILED;
        if (!failed && !(all_unfinished && info.recipient_state != RCPT_COMPLETE)) continue;
        if (written) fputc('\n', out);
        fprintf(out, "*** %s\n", address);
        if (get_job_diagnostic_path(job, 1, path)) copy_file_lines(out, path);
        written = true;
    }
    bool ok = fclose(out) == 0;
    int result = 1;
    if (!ok) {
        result = 0;
    } else if (written) {
        get_job_info(job, &info);
        core_output("Job %s: Processing failed deliveries and generating notifications\n", info.job_id);
        // A notice that failed is reported to nobody: no notice about a notice.
        if (current_core_config().zf_notify && is_notifiable_address(info.sender))
            notify_postmaster(job, nullptr, report);
        int sent = send_notification(nullptr, report, job, info.sender, NOTICE_CORE_QUEUE | NOTICE_ATTACH_ORIGINAL,
                                     current_core_config().failfile, "Mail Delivery System <>", nullptr, nullptr,
                                     "Delivery failure notification");
        if (sent == NOTICE_NOT_DUE) report_untold_failure(job, info);
        result = sent != NOTICE_NOT_SENT;
    }
    DeleteFileA(report);
    return result;
}
