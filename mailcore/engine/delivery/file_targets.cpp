/*
 * Answers a message with a file, through send_file_reply or as a notification template. The
 * address comes from Reply-To, else From, and has to pass the loop guard, reduce to a single
 * address and win the day's claim before anything is sent. A refusal at one of these points is
 * logged and ends as delivered; a missing address or a failed send ends as a failure with text in
 * error_out.
 */
#include "mailcore/engine/delivery/file_targets.h"

#include <cstdio>
#include <string>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/addresses/notifiable_address.h"
#include "mailcore/engine/autoreply/autoreply.h"
#include "mailcore/engine/delivery/daily_answers.h"
#include "mailcore/engine/delivery/local_delivery.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/joblog/job_log.h"
#include "mailcore/engine/notify/send_notification.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/robot/robot_mail.h"

namespace {

constexpr int kReplyAddressLimit = 178;
constexpr int kSubjectLimit = 79;

int not_answered(job_record* job, const char* who, const char* why) {
    std::string text = std::string("File reply not sent - ") + why;
    write_log_entry('E', who && *who ? who : "[Unknown]", text.c_str(), job);
    return DELIVERED;
}

}  // namespace

int deliver_to_file_target(job_record* job, const char* path, char* error_out, int template_flag,
                           const char* extra) {
    error_out[0] = '\0';
    while (*path == ' ' || *path == '\t') ++path;
    std::string from = find_job_header(job, "REPLY-TO");
    if (from.empty()) from = find_job_header(job, "FROM");
    char bare[kReplyAddressSize];
    // bare proves that there is an address and names it in the log. The answer itself goes to
    // single, taken from the reply_to that the loop guard fills.
    extract_address(bare, from.c_str(), kReplyAddressLimit + 1);
    if (!bare[0]) {
        std::snprintf(error_out, kDeliveryErrorSize, "No reply address in the message for '%.40s'.", path);
        return DELIVERY_FAILED;
    }
    char reply_to[kReplyAddressSize], single[kReplyAddressSize];
    if (!may_answer_automatically(job, reply_to) || !single_notice_address(reply_to, single, sizeof single))
        return not_answered(job, bare, "automatic, list or loop-guarded mail.");
    // The claim comes after the other checks and before the send: mail refused above does not use
    // up the address's day, but a send that fails below has. The key holds the path without its
    // prefix, so "file:" and "tfile:" targets with the same path share one claim.
    if (!claim_daily_answer(single, path)) return not_answered(job, single, "answered from this file today.");

    std::string subject = find_job_header(job, "SUBJECT").substr(0, kSubjectLimit);
    if (subject.empty()) subject = "(No subject)";
    std::string postmaster = "postmaster@" + local_mail_config().myname;
    if (template_flag) {
        int sent = send_notification(nullptr, nullptr, job, single, NOTICE_CORE_QUEUE, path, "", extra, nullptr,
                                     ("Re: " + subject).c_str());
        // Only this answer is a failure; whatever else send_notification returns counts as
        // delivered.
        if (sent == NOTICE_NOT_SENT) {
            std::snprintf(error_out, kDeliveryErrorSize, "File not found or locked.");
            return DELIVERY_FAILED;
        }
        return DELIVERED;
    }
    char error[128] = "";
    if (send_file_reply(path, single, postmaster.c_str(), subject.c_str(), error) < 0) {
        std::snprintf(error_out, kDeliveryErrorSize, "%s", error[0] ? error : "File not found or locked.");
        return DELIVERY_FAILED;
    }
    return DELIVERED;
}
