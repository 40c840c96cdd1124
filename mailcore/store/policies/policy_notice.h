// The notice a policy exception sends: a notification template expanded
// with the task's report as extra text, as a multipart/mixed message.
#pragma once

#include <string>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/queue/job_record.h"

struct policy_notice {
    const policy_task* task;
    const char* message_file;
    const char* report_file;
    job_record* job;  // for the template's message codes; may be null
    const job_info* info;
    const char* part_name;
    std::string template_path;  // nothing is sent when it does not exist
    std::string recipient;
    const char* subject;
    bool attach_message;     // the message that caused the exception, as "RFC822"
    std::string saved_path;  // the save action's copy (~P3; the part name moves to ~P4)
};

// 1 sent, 0 not (no template, no recipient, or it could not be composed).
int send_policy_notice(const policy_notice& notice);
