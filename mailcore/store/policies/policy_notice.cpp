/*
 * Turns a policy notice into a queued mail. The template is expanded into a temporary file that
 * serves as the body, a builder collects the fields and, if asked for, the original message, and
 * submitting it gives a job that is closed and released here. The result is 1 only when that job
 * was created; each earlier exit returns 0 and removes the body file if it was made.
 */
#include "mailcore/store/policies/policy_notice.h"

#include <windows.h>

#include <cstdio>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/files/named_copy.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/store/templates/notification_template.h"

int send_policy_notice(const policy_notice& notice) {
    // "<>" is the null sender of bounces and other automatic mail; answering it could start a mail
    // loop.
    if (notice.template_path.empty() || notice.recipient.empty() || notice.recipient == "<>") return 0;
    if (GetFileAttributesA(notice.template_path.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    const std::string host = local_mail_config().myname;
    // The braces set every slot to null, so slot 4 stays null unless a saved path shifts the part
    // name into it. The slots point into host and the notice, which both outlive the expansion.
    const char* parameters[kTemplateParameterCount] = {};
    parameters[0] = notice.task->name;
    parameters[1] = host.c_str();
    parameters[2] = notice.info->sender ? notice.info->sender : "";
    if (notice.saved_path.empty()) {
        parameters[3] = notice.part_name;
    } else {
        parameters[3] = notice.saved_path.c_str();
        parameters[4] = notice.part_name;
    }
    char body[MAX_PATH];
    if (!make_temp_file_name(body, sizeof body)) return 0;
    if (!expand_notification_template(notice.template_path.c_str(), body, notice.report_file, notice.job, parameters)) {
        DeleteFileA(body);
        return 0;
    }
    message_builder* builder = compose_new(COMPOSE_MIXED, 0);
    if (!builder) {
        DeleteFileA(body);
        return 0;
    }
    std::string from = "\"Mail System at " + host + "\" <>";
    compose_set_field(builder, COMPOSE_TO, notice.recipient.c_str());
    compose_set_field(builder, COMPOSE_FROM, from.c_str());
    compose_set_field(builder, COMPOSE_SUBJECT, notice.subject);
    compose_set_field(builder, COMPOSE_BODY_FILE, body);
    compose_set_field(builder, COMPOSE_JOB_FLAGS, compose_number(JF_NOFILTER | JF_POLICIES_DONE));
    named_copy original;
    if (notice.attach_message) {
        original = make_named_copy(notice.message_file, "RFC822");
        // An empty folder means there is no copy to attach; the notice still goes out without it.
        if (!original.folder.empty())
            compose_add_attachment(builder, original.path.c_str(), nullptr, "Message that caused the exception",
                                   COMPOSE_TEXT, COMPOSE_WHOLE_MESSAGE, 0);
    }
    // The notice itself is sent with the null sender, so a failed delivery has no address to
    // bounce to.
    job_record* job = compose_submit(builder, "<>");
    if (job) {
        close_job(job);
        release_job(job);
    }
    // The builder was given the paths of the body and the copy, so both are removed only after it
    // is freed.
    compose_free(builder);
    remove_named_copy(original);
    DeleteFileA(body);
    // The job has been released by now; the pointer is only tested, not followed.
    return job ? 1 : 0;
}
