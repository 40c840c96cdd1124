/*
 * Works out what kind of target a recipient is and delivers the message to it.
 * deliver_local_or_group expands a group, sending the message from the same file position to each
 * member through deliver_local; other targets go there directly. deliver_local tries the robot,
 * the bounce hook, lists and the prefixed targets, and takes what is left as a user.
 * deliver_to_user then checks access, permission, duplicates and forwarding before
 * store_and_announce writes the mail file, sends notices and records the message id. Public
 * folders skip the user checks and go straight to that last step.
 */
#include "mailcore/engine/delivery/local_delivery.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/groups_and_lists.h"
#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/delivery/delivered_ids.h"
#include "mailcore/engine/delivery/file_targets.h"
#include "mailcore/engine/delivery/forwarding.h"
#include "mailcore/engine/delivery/new_mail_file.h"
#include "mailcore/engine/delivery/new_mail_notice.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/queue/job_files.h"
#include "common/text/case_fold.h"
#include "mailcore/store/lists/list_table.h"

namespace {

constexpr source_id kDeliverySource = 40;

void print(void* console, const std::string& text) {
    if (auto out = current_delivery_hooks().console_print) out(console, text.c_str());
}

// Answers deferred and not failed, so a job whose handler is not installed waits instead of being
// refused.
int not_available(char* error_out, const char* target) {
    std::snprintf(error_out, kDeliveryErrorSize, "Delivery to '%.40s' is not available yet.", target);
    return DELIVERY_DEFERRED;
}

// Ends the user access bracket on every way out of a user delivery.
class user_access {
public:
    // context_ is declared before open_ and so is null before begin_user_access receives its
    // address. With the two members swapped, the null would be stored afterwards and wipe out the
    // context just returned.
    user_access(const char* user, const char* host) : open_(begin_user_access(user, host, &context_) != 0) {}
    ~user_access() {
        if (open_) end_user_access(context_);
    }
    bool granted() const { return open_; }
    // A copy would end the same access a second time.
    user_access(const user_access&) = delete;
    user_access& operator=(const user_access&) = delete;

private:
    void* context_ = nullptr;
    bool open_;
};

// Serves users and public folders alike. For a folder is_user is false, user and directory both
// hold the folder path, and the owner change and new-mail notice are left out.
int store_and_announce(job_record* job, const char* user, const char* host, const char* directory, bool is_user,
                       const char* deliver_to, const char* envelope, char* error_out, void* console) {
    new_mail_request request{directory, is_user ? ".CNM" : ".CNR", deliver_to, envelope};
    new_mail_outcome outcome;
    int result = write_new_mail_file(job, request, user, error_out, &outcome);
    // Any other answer goes up unchanged, before a notice, an autoreply or an id record can be
    // made.
    if (result != DELIVERED) return result;
    if (outcome.loop) {
        // Fails the recipient like a loop towards the outside: the sender
        // learns of it, and nothing counts it as delivered.
        print(console, "**** Message loop detected - message discarded.");
        std::snprintf(error_out, kDeliveryErrorSize, "Message loop detected - message discarded.");
        return DELIVERY_FAILED;
    }
    // Stored by a run that ended before it could mark the recipient: the
    // notices and the autoreply went (or were lost) with that run.
    if (outcome.earlier) return DELIVERED;
    const local_mail_settings& config = local_mail_config();
    if (is_user) {
        if (config.change_owner) {
            std::string message = std::string(directory) + "\\" + outcome.file_name;
            notify_new_mail(message.c_str(), user, host);
        }
        user_info info;
        get_user_info(user, host, &info);
        if (config.broadcast && !(info.flags & USER_NO_NOTICE)) {
            int flags = (outcome.receipt_asked ? NOTICE_RECEIPT : 0) | (outcome.urgent ? NOTICE_URGENT : 0);
            send_new_mail_notice(user, host, flags, outcome.from.c_str(), outcome.subject.c_str());
        }
    }
    if (auto autoreply = current_delivery_hooks().send_autoreply) autoreply(job, user, directory);
    // Recorded only after the store succeeded: an id written earlier would make the retry of a
    // failed store look like a duplicate. The result is ignored, since 0 is also the normal answer
    // for a mailbox without the id file.
    record_delivered_message_id(job, directory);
    return outcome.receipt_asked ? DELIVERED_RECEIPT_ASKED : DELIVERED;
}

// Conditions that may pass, such as refused access, a failed mailbox look-up or a failed forward,
// defer the message. Disabled mail and missing group rights fail it at once.
int deliver_to_user(job_record* job, const char* user, const char* host, const char* deliver_to, const char* envelope,
                    char* error_out, void* console) {
    // Stays open to the end of the function, so forwarding and storing also run inside the access
    // bracket.
    user_access access(user, host);
    if (!access.granted()) {
        std::snprintf(error_out, kDeliveryErrorSize, "Mailbox of '%.15s' is not available now.", user);
        return DELIVERY_DEFERRED;
    }
    user_info info;
    get_user_info(user, host, &info);
    if (info.flags & USER_MAIL_DISABLED) {
        std::snprintf(error_out, kDeliveryErrorSize, "User '%.15s' has mail disabled.", user);
        return DELIVERY_FAILED;
    }
    // The tests are not symmetrical: NOMAIL refuses on a positive answer, MAILUSERS only on
    // exactly 0. A negative answer from either therefore does not block the mail.
    if (check_user_group(host, user, "NOMAIL") > 0 || check_user_group(host, user, "MAILUSERS") == 0) {
        std::snprintf(error_out, kDeliveryErrorSize, "User '%.15s' is not authorised to use mail.", user);
        return DELIVERY_FAILED;
    }
    char mailbox[260];
    int found = get_mailbox_path(mailbox, user, host);
    if (found == -255) return DELIVERY_DEFERRED;
    if (found != 1 || !mailbox[0]) {
        std::snprintf(error_out, kDeliveryErrorSize, "Error getting mailbox information for %.15s.", user);
        return DELIVERY_DEFERRED;
    }
    // Comes before both kinds of forwarding, so a duplicate is neither sent on nor stored again.
    if (is_duplicate_delivery(job, mailbox)) {
        char id[32];
        std::snprintf(id, sizeof id, "%s", job->control_name);
        write_system_message_fmt(kDeliverySource, MSG_NORMAL, "Core: Job %s to %.20s suppressed - duplicate delivery",
                                 id, user);
        return DELIVERY_DUPLICATE;
    }
    if (info.forward_to[0]) {
        if (autoforward_job(job, nullptr, error_out, user, info.forward_to) < 0) return DELIVERY_DEFERRED;
        // With the keep flag control goes on to the FORWARD file as well, so one message can be
        // forwarded both ways and still be stored.
        if (!(info.flags & USER_KEEP_FORWARDED_COPY)) return DELIVERED;
    }
    int forwarded = process_forward_file(mailbox, job, error_out, user);
    if (forwarded < 0) return DELIVERY_DEFERRED;
    // 0 (nothing forwarded) and 2 (local copy wanted) both go on to the store.
    if (forwarded == 1) return DELIVERED;
    return store_and_announce(job, user, host, mailbox, true, deliver_to, envelope, error_out, console);
}

}  // namespace

int deliver_local(job_record* job, const char* target, const char* host, char* error_out, const char* job_address,
                  const char* envelope, void* console) {
    // Some deferred returns set no text of their own; clearing the buffer keeps an earlier
    // recipient's error from showing up there.
    error_out[0] = '\0';
    const delivery_hooks& hooks = current_delivery_hooks();
    const local_mail_settings& config = local_mail_config();
    // The name has to be set first, or an empty setting would match an empty target.
    if (!config.robot_name.empty() && compare_text_nocase(target, config.robot_name.c_str()) == 0) {
        if (!hooks.robot_process) return not_available(error_out, target);
        char buffer[1024];
        return hooks.robot_process(job, error_out, buffer, sizeof buffer) < 0 ? DELIVERY_FAILED : DELIVERED;
    }
    // A non-zero answer means the hook has dealt with the message, so it must be asked before the
    // target is taken for a list or a user.
    if (hooks.handle_verp_bounce && hooks.handle_verp_bounce(job, target, envelope)) return DELIVERED;
    if (target[0] == ':') {
        if (hooks.distribute_to_list) return hooks.distribute_to_list(job, target + 1, error_out);
        // Until lists distribute, mail to a list waits in the queue; mail to
        // a name that is no list fails now with the look-up's reason.
        if (find_list(nullptr, target + 1, 0, nullptr, error_out, nullptr) != 0) return DELIVERY_FAILED;
        return not_available(error_out, target);
    }
    // flag is both the choice of prefix and the template_flag passed on: 0 for "file:", 1 for
    // "tfile:".
    for (int flag = 0; flag < 2; flag++) {
        const char* prefix = flag ? "tfile:" : "file:";
        if (starts_with_nocase(target, prefix)) {
            return deliver_to_file_target(job, target + std::strlen(prefix), error_out, flag, nullptr);
        }
    }
    if (starts_with_nocase(target, "daemon:")) {
        if (!hooks.run_address_daemon) return not_available(error_out, target);
        int result = hooks.run_address_daemon(job, target + 7, job_address);
        if (result == 0) {
            std::snprintf(error_out, kDeliveryErrorSize, "An error occurred loading the Daemon process.");
            return DELIVERY_FAILED;
        }
        // 0 was handled above and -2 asks for another try; every other answer, negative ones
        // included, counts as delivered.
        return result == -2 ? DELIVERY_DEFERRED : DELIVERED;
    }
    if (starts_with_nocase(target, "filter:")) {
        if (!hooks.run_filter_rule_set) return not_available(error_out, target);
        // A busy mailing list is the one reason to try the rule set again.
        if (hooks.run_filter_rule_set(job, target + 7) < 0) {
            std::snprintf(error_out, kDeliveryErrorSize, "Filter rule set could not read a busy mailing list.");
            return DELIVERY_DEFERRED;
        }
        return DELIVERED;
    }
    if (starts_with_nocase(target, "public:")) {
        // The folder path is taken whole: a path cut short would store the
        // message in some other directory.
        char folder[260];
        const char* text = target + 7;
        while (*text == ' ' || *text == '\t') text++;
        std::snprintf(folder, sizeof folder, "%s", text);
        // The folder path stands in for the user name too. There is no access bracket, duplicate
        // check or forwarding on this way.
        return store_and_announce(job, folder, host, folder, false, nullptr, envelope, error_out, console);
    }
    std::string user = target;
    const char* deliver_to = nullptr;
    // A mailbox name may itself contain "%", so the whole target is looked up first. Only when
    // that finds none is it split at the first "%": "sales%ann" goes to user "ann", with the job
    // address, or else "sales%ann", as deliver_to.
    if (const char* percent = std::strchr(target, '%')) {
        char mailbox[260];
        int found = get_mailbox_path(mailbox, target, host);
        // A look-up that got no answer must not pass for "no such mailbox", or the target would be
        // split and the mail could reach another user.
        if (found == -255) return DELIVERY_DEFERRED;
        if (found != 1) {
            deliver_to = job_address && *job_address ? job_address : target;
            user = percent + 1;
            // The name after the "%" selects the noticeboard, but the hook receives the whole
            // target, so it can still see the part in front.
            if (config.noticeboards && compare_text_nocase(user.c_str(), config.nb_name.c_str()) == 0) {
                return hooks.deliver_to_noticeboard ? hooks.deliver_to_noticeboard(job, target, error_out)
                                                    : not_available(error_out, target);
            }
        }
    }
    return deliver_to_user(job, user.c_str(), host, deliver_to, envelope, error_out, console);
}

int deliver_local_or_group(job_record* job, const char* target, const char* host, char* error_out,
                           const char* job_address, const char* envelope, void* console) {
    error_out[0] = '\0';
    char group_path[260];
    if (!lookup_group(target, nullptr, group_path))
        return deliver_local(job, target, host, error_out, job_address, envelope, console);
    print(console, std::string("Delivering to group ") + group_path + "...");
    // Each member's delivery reads the same job file and moves its position, so the starting point
    // is saved once and restored before every member. A negative position cannot be restored, and
    // the seeks are then skipped.
    int32_t position = get_job_file_position(job, 1);
    char member[256];
    void* context = nullptr;
    int delivered = 0, failed = 0, last = 0;
    // first is kept apart from more because the code after the loop needs the opening answer to
    // tell a directory that cannot answer from an empty group.
    int first = begin_group_enumeration(target, host, member, sizeof member, &context);
    for (int more = first; more > 0; more = next_group_member(member, sizeof member, context)) {
        if (position >= 0) seek_job_file(job, position, 1);
        // Each member gets its own buffer: its text goes to the console, while error_out is kept
        // for the summary of the whole group.
        char member_error[kDeliveryErrorSize];
        last = deliver_local(job, member, host, member_error, job_address, envelope, console);
        if (last < 0) {
            failed++;
            print(console, member_error);
        } else {
            delivered++;
        }
    }
    end_group_enumeration(context);
    if (position >= 0) seek_job_file(job, position, 1);
    if (delivered + failed == 0) {
        // Nobody received it: that is no delivery. A directory that cannot
        // answer now is asked again later.
        std::snprintf(error_out, kDeliveryErrorSize, "Group %.40s: its members cannot be listed.", target);
        return first == -255 ? DELIVERY_DEFERRED : DELIVERY_FAILED;
    }
    // One failed member fails the group although the others have their copy: four successes and
    // one failure give "4 delivered OK, 1 failures." and DELIVERY_FAILED.
    if (failed) {
        std::snprintf(error_out, kDeliveryErrorSize, "Group mailing: %d delivered OK, %d failures.", delivered, failed);
        return DELIVERY_FAILED;
    }
    return last > 0 ? DELIVERED_RECEIPT_ASKED : DELIVERED;
}
