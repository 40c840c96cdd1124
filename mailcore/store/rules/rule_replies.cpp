// Replies to the originator from a rule: a text file (SendTextFile) or a
// binary file (SendBinaryFile) through the message builder, and a
// notification template (SendTemplate) as a notice.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/files/named_copy.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/notify/send_notification.h"
#include "mailcore/engine/queue/job_queue.h"
#include "common/text/case_fold.h"
#include "mailcore/engine/text/template_expansion.h"
#include "mailcore/store/headers/reply_address.h"
#include "mailcore/store/rules/rule_run.h"

namespace {

void report(const char* format, const char* text) { write_system_message_fmt(kRuleSource, MSG_NORMAL, format, text); }

// Mail systems and lists are not answered: a reply to one starts a loop.
bool answerable(const std::string& address) {
    if (address.empty() || address == "<>") return false;
    // Without an "@", find gives npos and the whole address is taken as the local part.
    std::string local = address.substr(0, address.find('@'));
    for (const char* name : {"QUILLON", "LISTSERV", "POSTMASTER", "MAILER-DAEMON"}) {
        // The name may stand anywhere in the local part, in either case, so "listserv-request" is
        // refused too.
        if (find_text_nocase(local.c_str(), name)) return false;
    }
    return true;
}

}  // namespace

// Answers the originator with a file or a template. The template branch expands the rule's own
// parameter and returns early; the file branch uses the path in expanded. Apart from a failed
// template expansion or a builder that cannot be made, failures are reported as system messages,
// and nothing is returned to the caller.
void send_rule_reply(rule_run* run, const filter_rule& rule, const char* expanded) {
    char originator[512];
    if (!get_reply_address(run->job, originator, sizeof originator) || !answerable(originator)) {
        report("Filter: %s: the message has no address to answer", action_keyword(rule.action));
        return;
    }
    std::string sender = "postmaster@" + local_mail_config().myname;
    if (rule.action == ACT_SEND_TEMPLATE) {
        char template_path[kParameterPathSize];
        if (expand_command_template(template_path, sizeof template_path, rule.parameter, run->copy_path, nullptr) <= 0)
            return;
        std::string to = find_job_header(run->job, "TO");
        size_t start = to.find_first_not_of(" \t");
        // A header of blanks alone gives npos, which substr would reject by throwing.
        to = start == std::string::npos ? "" : to.substr(start);
        if (send_notification(nullptr, nullptr, run->job, originator, NOTICE_CORE_QUEUE, template_path, sender.c_str(),
                              nullptr, run->console, to.c_str()) == NOTICE_NOT_SENT)
            report("Filter: SendTemplate could not send '%.100s'", template_path);
        return;
    }
    bool binary = rule.action == ACT_SEND_BINARY_FILE;
    // Tested before the builder exists, so this return has nothing to free.
    if (GetFileAttributesA(expanded) == INVALID_FILE_ATTRIBUTES) {
        report("Filter: reply file '%.100s' not found", expanded);
        return;
    }
    message_builder* builder = compose_new(binary ? COMPOSE_MIXED : COMPOSE_PLAIN, 0);
    if (!builder) return;
    std::string subject = find_job_header(run->job, "SUBJECT");
    compose_set_field(builder, COMPOSE_TO, originator);
    compose_set_field(builder, COMPOSE_REPLY_SUBJECT, subject.c_str());
    compose_set_field(builder, COMPOSE_JOB_FLAGS, compose_number(JF_NOFILTER));
    // Declared for both kinds so that one clean-up at the end serves them; a text reply leaves it
    // empty.
    named_copy attached;
    if (binary) {
        // The builder names an attachment after its file.
        attached = make_named_copy(expanded, "Binary_Data");
        // An empty folder means that no copy was made. From here both the builder and the copy
        // have to be given up on failure.
        if (attached.folder.empty() ||
            !compose_add_attachment(builder, attached.path.c_str(), nullptr, nullptr, COMPOSE_BASE64, 0, 0)) {
            report("Filter: SendBinaryFile cannot attach '%.100s'", expanded);
            compose_free(builder);
            remove_named_copy(attached);
            return;
        }
    } else {
        compose_set_field(builder, COMPOSE_BODY_FILE, expanded);
    }
    job_record* job = compose_submit(builder, sender.c_str());
    if (job) {
        // The queued job is only closed and let go here; the builder is freed separately below,
        // whether or not the job was queued.
        close_job(job);
        release_job(job);
    } else {
        report("Filter: the reply to '%.100s' could not be queued", originator);
    }
    compose_free(builder);
    // The copy has to last until compose_submit is done, since the builder was given only its
    // path.
    remove_named_copy(attached);
}
