// The postmaster's copy of a failed delivery: the reason (or the reports)
// as text and the message attached.
#include <windows.h>

#include <cstdio>
#include <string>

#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/notify/notice_support.h"
#include "mailcore/engine/notify/send_notification.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"

namespace {

// Gives the To text of the report. With no postmaster configured it is the postmaster mailbox at
// this host; a value holding '@' is used as it stands; a bare name such as "admin" gets '@' and
// the host name added.
std::string postmaster_address() {
    const char* host = current_core_run_settings().myname;
    const char* postmaster = current_core_config().postmaster;
    if (!postmaster || !*postmaster) return std::string("Electronic Postmaster <postmaster@") + host + ">";
    if (strchr(postmaster, '@')) return std::string("Electronic Postmaster <") + postmaster + ">";
    return std::string("Electronic Postmaster <") + postmaster + "@" + host + ">";
}

// Writes the text part of the report. A given reason takes the place of the report file, which is
// then not opened. A report path that is null or cannot be opened leaves the introduction standing
// alone and does not count as a failure.
bool write_reason(const char* path, const char* reason, const char* report_path) {
    FILE* out = fopen(path, "wt");
    if (!out) return false;
    fputs("The attached message has failed delivery and has been referred\nto you as postmaster. ", out);
    if (reason) {
        fprintf(out, "The reason reported for the failure was:\n\n   %s\n", reason);
    } else {
        fputs("The following error report or reports\nwere given to explain the problem:\n\n", out);
        if (FILE* in = report_path ? fopen(report_path, "rt") : nullptr) {
            char line[1024];
            // fgets takes at most 1023 characters at a time, so a longer report line comes out as
            // several indented lines.
            while (fgets(line, sizeof line, in)) {
                line[strcspn(line, "\r\n")] = '\0';
                fprintf(out, "   %s\n", line);
            }
            fclose(in);
        }
    }
    bool ok = !ferror(out);
    return fclose(out) == 0 && ok;
}

}  // namespace

// The report file is only read here and stays with the caller, whereas send_notification() deletes
// the one it is given.
void notify_postmaster(job_record* job, const char* reason, const char* report_path) {
    if (!job || !current_core_config().zf_notify) return;
    // Counted before the report is built, so the counter also includes attempts that queue
    // nothing.
    core_counter(CTR_TO_POSTMASTER);
    // Saved before the message is copied and put back at the end, so a caller part way through the
    // job's data can go on from the same place. The early return below comes before the copy and
    // needs no restoring.
    int32_t position = get_job_file_position(job, 2);
    char text[MAX_PATH];
    if (!make_temp_file_name(text, sizeof text)) return;
    std::string original = copy_job_message(job);
    // Both files must be ready, or no report is composed; the cleanup below runs either way.
    if (write_reason(text, reason, report_path) && !original.empty()) {
        std::string from = std::string("Electronic Postmaster <postmaster@") + current_core_run_settings().myname + ">";
        std::string to = postmaster_address();
        if (message_builder* b = compose_new(COMPOSE_MIXED, 0)) {
            compose_set_field(b, COMPOSE_TO, to.c_str());
            compose_set_field(b, COMPOSE_FROM, from.c_str());
            compose_set_field(b, COMPOSE_SUBJECT, "Postmaster Notify: Delivery Failure.");
            compose_set_field(b, COMPOSE_BODY_FILE, text);
            compose_set_field(b, COMPOSE_JOB_FLAGS, compose_number(JF_NOFILTER));
            compose_add_attachment(b, original.c_str(), nullptr, nullptr, COMPOSE_TEXT, COMPOSE_WHOLE_MESSAGE, 0);
            // The new job is closed and then released here, while the builder is freed whether or
            // not the submit succeeded. Both temporary files stay until after that, since the
            // builder was given their paths.
            if (job_record* notice = compose_submit(b, from.c_str())) {
                close_job(notice);
                release_job(notice);
            } else {
                notice_print(nullptr, "   Error creating job while preparing notification.");
            }
            compose_free(b);
        }
    }
    DeleteFileA(text);
    if (!original.empty()) DeleteFileA(original.c_str());
    if (position >= 0) seek_job_file(job, position, 2);
}
