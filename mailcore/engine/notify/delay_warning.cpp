// Delay warnings: the sender of a message that still waits in the queue is
// told, at each of three delays, which recipients are still being tried.
#include <windows.h>

#include <cstdio>
#include <string>

#include "mailcore/engine/addresses/classify_address.h"
#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/addresses/notifiable_address.h"
#include "mailcore/engine/notify/send_notification.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/store/templates/notification_template.h"

namespace {

constexpr size_t kParameterLimit = 127;

// Prefers the template of the level, such as DWARN2.TOL for level 2, and falls back to DWARN.TOL.
// On success path holds the one that exists.
bool find_template(int level, char* path, size_t size) {
    char name[16];
    snprintf(name, sizeof name, "DWARN%d.TOL", level);
    if (base_dir_path(path, size, name) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    return base_dir_path(path, size, "DWARN.TOL") && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool write_report(job_record* job, const char* path) {
    FILE* out = fopen(path, "wt");
    if (!out) return false;
    // The job's recipient position is shared with other readers of the job, so the listing starts
    // with a rewind. Recipients in states other than failed or ready are left out.
    rewind_job(job, 1);
    job_info info{};
    while (char* address = next_job_recipient(job, 0, &info)) {
        if (info.recipient_state == RCPT_FAILED)
            fprintf(out, "   %s [Permanent failure - undeliverable]\n", address);
        else if (info.recipient_state == RCPT_READY)
            fprintf(out, "   %s [Temporary failure - still trying to deliver]\n", address);
    }
    bool ok = !ferror(out);
    // fclose stands first so that the file is closed even after a write error.
    return fclose(out) == 0 && ok;
}

// Whole minutes only: 16200 seconds give "4 hours 30 minutes", while 14400 and 14430 both give "4
// hours".
std::string delay_text(int seconds) {
    char text[48];
    int hours = seconds / 3600, minutes = seconds % 3600 / 60;
    if (minutes)
        snprintf(text, sizeof text, "%d hours %d minutes", hours, minutes);
    else
        snprintf(text, sizeof text, "%d hours", hours);
    return text;
}

std::string header_or_none(job_record* job, const char* name) {
    std::string value = find_job_header(job, name);
    // Line breaks of a folded header become spaces, so the value stays on one line in the
    // template. The cut to 127 characters comes afterwards.
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value.empty() ? "[None]" : value.substr(0, kParameterLimit);
}

}  // namespace

// Returns 1 when the warning was submitted or none is to be sent, for example without a job, a
// notifiable sender or a template. It returns 0 when a temporary file, the report or the
// submission failed.
int send_delay_warning(job_record* job, int level) {
    if (!job) return 1;
    job_info info{};
    get_job_info(job, &info);
    std::string sender = info.sender ? info.sender : "";
    if (!is_notifiable_address(sender.c_str())) return 1;
    if (current_core_config().local_dsns) {
        char user[1024], host[128];
        int kind = classify_address(sender.c_str(), user, host);
        // Only the class of the sender matters here; user and host are not used. A result of -255
        // gives 0 like a failure, while the other results up to 0 give 1, meaning no warning.
        if (kind == -255) return 0;
        if (kind <= 0) return 1;
    }
    // The level picks the template and, less one, the entry of dsn_time, so 0 is treated as 1 and
    // 7 as 3 to keep the index within 0 to 2.
    if (level < 1) level = 1;
    if (level > 3) level = 3;
    char template_path[MAX_PATH];
    if (!find_template(level, template_path, sizeof template_path)) return 1;

    char report[MAX_PATH], expanded[MAX_PATH];
    if (!make_temp_file_name(report, sizeof report)) return 0;
    if (!write_report(job, report)) {
        DeleteFileA(report);
        return 0;
    }
    if (!make_temp_file_name(expanded, sizeof expanded)) {
        // From here on two temporary files are in play, and each exit has to delete those already
        // made.
        DeleteFileA(report);
        return 0;
    }

    packed_date submitted{};
    get_job_dates(job, &submitted, nullptr);
    char date[64];
    format_packed_date_short(date, sizeof date, &submitted, 0);
    std::string values[kTemplateParameterCount];
    values[1] = date;
    values[2] = delay_text(current_core_run_settings().dsn_time[level - 1]);
    values[3] = header_or_none(job, "Subject");
    values[4] = header_or_none(job, "Message-ID");
    values[5] = sender.substr(0, kParameterLimit);
    const char* parameters[kTemplateParameterCount] = {};
    // The pointers lead into values, so its strings must not change or go away before the
    // expansion is done. Slot 0 stays null.
    for (int i = 1; i <= 5; ++i) parameters[i] = values[i].c_str();

    int done = 1;
    int expansion = expand_notification_template(template_path, expanded, report, job, parameters);
    // A template that cannot be opened counts like a missing one and leaves done at 1. After an
    // expansion, done returns to 1 only once the message is submitted.
    if (expansion != TEMPLATE_NOT_OPENED) {
        done = 0;
        if (message_builder* b = compose_new(COMPOSE_PLAIN, expansion == TEMPLATE_DONE_8BIT ? COMPOSE_8BIT : 0)) {
            compose_set_field(b, COMPOSE_FROM, "Mail Delivery System <>");
            compose_set_field(b, COMPOSE_TO, sender.c_str());
            compose_set_field(b, COMPOSE_SUBJECT, "Message delivery status");
            compose_set_field(b, COMPOSE_BODY_FILE, expanded);
            compose_set_field(b, COMPOSE_JOB_FLAGS, compose_number(JF_NOFILTER));
            // Sent from the null sender, so that an undeliverable warning does not cause a notice
            // of its own. The builder is freed whether or not a job comes back.
            if (job_record* warning = compose_submit(b, "<>")) {
                close_job(warning);
                release_job(warning);
                done = 1;
            }
            compose_free(b);
        }
    }
    DeleteFileA(report);
    DeleteFileA(expanded);
    return done;
}
