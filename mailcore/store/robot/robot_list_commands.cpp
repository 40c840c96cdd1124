// The robot's list commands: joining and leaving, the moderators' changes,
// member lists, the lists of this host, options, status reports and the OK
// that confirms a subscription or a held command.
#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/queue/job_files.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_mail.h"
#include "mailcore/store/lists/list_passwords.h"
#include "mailcore/store/lists/list_subscriptions.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/membership_file.h"
#include "mailcore/store/lists/subscription_confirmation.h"
#include "mailcore/store/robot/held_commands.h"
#include "mailcore/store/robot/robot_mail.h"
#include "mailcore/store/robot/robot_run.h"
#include "mailcore/store/robot/robot_settings.h"

namespace {

constexpr int kLockWait = 3;
constexpr int kWelcomeLockWait = 5;
const char* const kRule = "----------------------------------------------------------------------\n";

// The next blank- or tab-separated word of text from *position.
std::string next_word(const std::string& text, size_t* position) {
    size_t start = text.find_first_not_of(" \t", *position);
    // With nothing but blanks left, the position moves to the end, so further calls and rest_of
    // give empty strings too. Callers test for an empty word instead of counting arguments.
    if (start == std::string::npos) {
        *position = text.size();
        return "";
    }
    // The position is left on the separator, not after it. For "staff  joe x" the first call gives
    // "staff" and position 5, the second skips both blanks and gives "joe" and position 10, and
    // rest_of then gives "x".
    size_t end = text.find_first_of(" \t", start);
    if (end == std::string::npos) end = text.size();
    *position = end;
    return text.substr(start, end - start);
}

// Strips leading blanks alone; blanks inside and at the end stay, so a name of several words comes
// through whole.
std::string rest_of(const std::string& text, size_t position) {
    size_t start = text.find_first_not_of(" \t", position);
    return start == std::string::npos ? "" : text.substr(start);
}

// The error text is emptied first, so callers can pass it on as a string whatever find_list does
// with it. The address goes along because callers read list.is_moderator afterwards to learn
// whether the From address moderates the list.
bool lookup_list(list_definition* list, const std::string& name, const std::string& address, char* error) {
    error[0] = '\0';
    return find_list(list, name.c_str(), 0, address.c_str(), error, nullptr) == 0;
}

// A star anywhere in the name sends SET and STATUS over all memberships of the address. The
// characters around the star are not compared with list names.
bool is_wildcard(const std::string& name) { return name.find('*') != std::string::npos; }

// The list's own password was given with PASSWORD and passes: the sender
// speaks for the list's moderators.
bool list_password_given(const robot_run& run, const list_definition& list) {
    return list.password[0] && !run.password.empty() && check_list_password(&list, LIST_PASSWORD, run.password.c_str());
}
// A PASSWORD was given for a list that has one and it is wrong.
bool list_password_wrong(const robot_run& run, const list_definition& list) {
    // Together with list_password_given this tells three cases apart: right, wrong and none given.
    // Both are false when no PASSWORD came or the list has none, and callers then fall back on
    // confirmation, while a wrong password ends the command.
    return list.password[0] && !run.password.empty() &&
           !check_list_password(&list, LIST_PASSWORD, run.password.c_str());
}

// The member's own password, given with PASSWORD, speaks for the address.
bool member_password_given(const robot_run& run, list_definition* list, const std::string& address) {
    // The lock is the last thing tried in this condition, so the early return leaves no lock
    // behind. A list that cannot be locked or opened counts as no match, and the caller then asks
    // for confirmation.
    if (run.password.empty() || !lock_list(list->name, kLockWait)) return false;
    bool match = false;
    if (membership_handle* members = open_membership_file(list, 1)) {
        member_record member{};
        member.size = sizeof member;
        // A member without a stored password does not match here, so having none cannot stand in
        // for proof. Letter case is ignored.
        match = find_member(members, &member, address.c_str()) == 1 && member.password[0] &&
                compare_text_nocase(member.password, run.password.c_str()) == 0;
        close_membership_file(members);
    }
    unlock_list(list->name);
    return match;
}

// True while robot_confirm runs a held command, which is when confirmed_for is filled. It must
// also equal the From address, so a confirmation by one address does not speak for another.
bool confirmed(const robot_run& run) {
    return !run.confirmed_for.empty() && compare_text_nocase(run.confirmed_for.c_str(), run.from.c_str()) == 0;
}

// Calls visit(list, member found) for every list where the address is a
// member (not deleted). The number of such lists.
template <typename Visit>
int for_each_membership(const std::string& address, Visit visit) {
    int found = 0;
    int32_t count = count_lists(0);
    for (int32_t ordinal = 1; ordinal <= count; ++ordinal) {
        list_definition list;
        char error[128];
        // A list that cannot be looked up or locked is passed over silently and left out of the
        // count. A result of 0 can therefore also mean that the lists were busy.
        if (find_list(&list, nullptr, ordinal, address.c_str(), error, nullptr) != 0) continue;
        if (!lock_list(list.name, kLockWait)) continue;
        member_record member{};
        member.size = sizeof member;
        bool is_member = false;
        if (membership_handle* members = open_membership_file(&list, 1)) {
            is_member = find_member(members, &member, address.c_str()) == 1;
            close_membership_file(members);
        }
        // The lock is released and the file closed before visit is called, so the visitor works on
        // the record already read and is free to change the list or write a long report without
        // blocking others.
        unlock_list(list.name);
        if (!is_member) continue;
        ++found;
        visit(list, member);
    }
    return found;
}

std::string short_date(const packed_date& date) {
    // Month 0 marks a date that was not recorded. The empty result lets callers choose their own
    // wording, such as "[None recorded]".
    if (!date.month) return "";
    char text[64];
    // The formatter takes a pointer it could write through, so it works on a copy of the constant
    // date.
    packed_date copy = date;
    format_packed_date_short(text, sizeof text, &copy, SHORT_DATE_NO_TIME | SHORT_DATE_FULL_YEAR);
    return text;
}

// A null member means the address is not on the list, and a short notice replaces the details.
// Wildcard searches pass headings as false because they print one heading for the whole search and
// a rule after each list.
void write_subscription_status(robot_run& run, const list_definition& list, const std::string& address,
                               const member_record* member, bool headings, bool moderator) {
    if (headings) {
        if (moderator) robot_report_printf(run, REPORT_PROCESSED, "MSTATUS %s %s\n\n", list.name, address.c_str());
        else robot_report_printf(run, REPORT_PROCESSED, "STATUS %s\n\n", list.name);
    }
    if (!member) {
        robot_report_printf(run, REPORT_PROCESSED, "\"%s\" is not subscribed to \"%s\".\n---\n", address.c_str(),
                            list.name);
        return;
    }
    const std::string& host = local_mail_config().myname;
    robot_report_printf(run, REPORT_PROCESSED, "Subscription information for %s:\n", address.c_str());
    robot_report_printf(run, REPORT_PROCESSED, "List name : %s@%s\n", list.name, host.c_str());
    robot_report_printf(run, REPORT_PROCESSED, "List title : %s\n", list.title[0] ? list.title : "(None)");
    if (list.moderator[0]) robot_report_printf(run, REPORT_PROCESSED, "List moderator : %s\n", list.moderator);
    if (list.moderated) robot_report_printf(run, REPORT_PROCESSED, "Moderated submission : Yes\n");
    if (list.anonymous) robot_report_printf(run, REPORT_PROCESSED, "Postings are anonymous : Yes\n");
    robot_report_printf(run, REPORT_PROCESSED, "Member submission only : %s\n", list.restricted ? "Yes" : "No");
    char status[128];
    robot_report_printf(run, REPORT_PROCESSED, "\nSubscription information:\nStatus : %s",
                        member_status_text(status, member));
    // Formatted ahead of the report because the text is used twice, once to test for an empty date
    // and once to print it.
    std::string last = short_date(member->last_posting.date);
    robot_report_printf(run, REPORT_PROCESSED,
                        "\nDate of initial subscription: %s\nTotal postings to date: %ld\nDate of last submission: %s\n"
                        "Receiving digests : %s\n",
                        short_date(member->subscribed.date).c_str(), static_cast<long>(member->postings),
                        last.empty() ? "[None recorded]" : last.c_str(), member->options[0] == 'D' ? "Yes" : "No");
    if (headings) robot_report_printf(run, REPORT_PROCESSED, "---\n");
}

// The address a subscription confirmation goes to: Reply-To, From, Sender.
// The commands are read on from where the look-up leaves the message.
std::string confirmation_address(job_record* job, std::string* display_name) {
    int32_t position = get_job_file_position(job, 2);
    std::string found;
    for (const char* field : {"Reply-To", "From", "Sender"}) {
        std::string value = find_job_header(job, field);
        char address[256];
        // A field that is missing or holds no usable address passes the turn to the next one. With
        // an empty Reply-To and a good From, the request goes to From, and the display name comes
        // from that same field, so name and address belong together.
        if (value.empty() || !extract_address(address, value.c_str(), sizeof address) || !address[0]) continue;
        char name[128];
        extract_display_name(name, value.c_str(), sizeof name);
        *display_name = name;
        found = address;
        break;
    }
    seek_job_file(job, position, 2);
    return found;
}

// Mails the confirmation request for a subscription to the address being
// subscribed (one request per message); the processed report says so.
void begin_confirmation(robot_run& run, list_definition* list, const std::string& address, const std::string& name,
                        const std::string& password) {
    // A refused claim ends the command here before any request is made, with no further text from
    // this function.
    if (!robot_claim_confirmation(run)) return;
    int32_t begun = begin_subscription_confirmation(list, address.c_str(), name.c_str(), password.c_str());
    // Only 1 means that the request was made. The values -255 and -2 have reasons of their own,
    // and every other value is reported as a record that could not be created.
    if (begun == -255) robot_fail(run, "Address excluded from membership to this list.");
    else if (begun == -2) robot_fail(run, "Subscription error - no valid address found");
    else if (begun != 1) robot_fail(run, "Subscription error: unable to create subscription record.");
    else
        robot_report_printf(run, REPORT_PROCESSED,
                            "A request to confirm the subscription to list \"%s\" has been mailed to\n  %s.\n---\n",
                            list->name, address.c_str());
}

// Splits "name:password" as a subscription gives it.
void split_name(std::string* name, std::string* password) {
    // The first colon splits: "Ann Lee: secret" gives "Ann Lee" and "secret", and "a:b:c" gives
    // "a" and "b:c". Without a colon both strings stay as they were.
    size_t colon = name->find(':');
    if (colon == std::string::npos) return;
    *password = rest_of(*name, colon + 1);
    // Cutting the name comes last because the password is read from the text behind the colon.
    name->resize(colon);
}

void request_confirmation(robot_run& run, list_definition* list, const std::string& rest) {
    char scratch[MAX_PATH];
    get_scratch_directory(scratch, sizeof scratch);
    // Tested first so that a missing scratch directory gets its own message instead of the general
    // one for a record that could not be created.
    if (!scratch[0]) {
        robot_fail(run, "Subscription error - no temporary directory defined");
        return;
    }
    std::string display;
    std::string address = confirmation_address(run.job, &display);
    if (address.empty()) {
        robot_fail(run, "Subscription error - no valid address found");
        return;
    }
    // A name typed in the command wins over the display name in the header. Whichever is used is
    // then split at a colon, so "Ann:secret" after the list name supplies both values.
    std::string name = rest.empty() ? display : rest;
    std::string password;
    split_name(&name, &password);
    begin_confirmation(run, list, address, name, password);
}

// A list password given where a subscription takes the member's name is a
// password still: it is never kept or shown as the name.
bool is_a_list_password(list_definition& list, const std::string& text) {
    // Each password is compared only when the list has it set, so an unset one is not put to the
    // check. Empty text is no password, which keeps a subscription without a name from being
    // tested at all.
    if (text.empty()) return false;
    return (list.password[0] && check_list_password(&list, LIST_PASSWORD, text.c_str())) ||
           (list.sub_password[0] && check_list_password(&list, LIST_SUB_PASSWORD, text.c_str())) ||
           (list.posting_password[0] && check_list_password(&list, LIST_POSTING_PASSWORD, text.c_str()));
}

// The failure branch prints run.failure, so robot_fail must have stored the reason before this is
// called. On success the welcome or farewell line appears only when the list has such a file, and
// says "No" in a quiet run.
void report_outcome(robot_run& run, bool ok, const char* address, bool added, const list_definition& list) {
    if (!ok) {
        robot_report_printf(run, REPORT_PROCESSED, "Command \"%s\" failed:\n  \"%s\"\n---\n",
                            robot_shown_line(run.line).c_str(), run.failure.c_str());
        return;
    }
    robot_report_printf(run, REPORT_PROCESSED, "\"%s\" has been %s list \"%s\".\n", address,
                        added ? "added to" : "removed from", list.name);
    if (added && list.welcome[0])
        robot_report_printf(run, REPORT_PROCESSED, "%s welcome file has been sent to the subscriber.\n",
                            run.quiet ? "No" : "A");
    if (!added && list.farewell[0])
        robot_report_printf(run, REPORT_PROCESSED, "%s farewell file has been sent to the subscriber.\n",
                            run.quiet ? "No" : "A");
    robot_report_printf(run, REPORT_PROCESSED, "---\n");
}

}  // namespace

// The checks run from the list to the person: the list exists, is public, has its password
// satisfied, and then the sender is shown to be who the From names. No change is made until all of
// them pass, and a subscription awaiting confirmation leaves before the change.
void robot_subscription(robot_run& run, bool subscribe) {
    size_t position = 0;
    std::string name = next_word(run.argument, &position);
    std::string rest = rest_of(run.argument, position);
    list_definition list;
    char error[128];
    if (!lookup_list(&list, name, run.from, error)) return robot_stop(run, error);
    if (!list.is_public) return robot_stop(run, ("Not a public list." + robot_contact_text(list.moderator)).c_str());
    // Three things satisfy this: the list asks for no subscription password, the PASSWORD command
    // gave the right one, or the list's own password stands after the list name. In that last case
    // the text is a password in the place of a name.
    bool password_ok = !list.sub_password[0] || check_list_password(&list, LIST_SUB_PASSWORD, run.password.c_str()) ||
                       (list.password[0] && check_list_password(&list, LIST_PASSWORD, rest.c_str()));
    if (!password_ok) {
        robot_fail(run, "Password required for this operation.");
        robot_report_printf(run, REPORT_PROCESSED,
                            "%s\n* Your subscription command could not be processed because the\n"
                            "  list '%.30s' requires a password for subscriptions.\n"
                            "  You need to issue a PASSWORD command with a valid subscription\n"
                            "  password prior to the subscription command in your message.\n\n",
                            robot_shown_line(run.line).c_str(), list.name);
        return;
    }
    // This must follow the password test, which still needs the text. Clearing it earlier would
    // refuse a sender who gave the list's own password there; leaving it would store the password
    // as the member's name.
    if (is_a_list_password(list, rest)) rest.clear();
    // A list that asks for confirmation gets it even when the From is proven, and the request goes
    // to the address found in the message header, with Reply-To first.
    if (subscribe && list.confirm_subs) return request_confirmation(run, &list, rest);
    // A From written by someone else, or arriving from outside, subscribes
    // nobody at once: the address confirms first.
    if (subscribe && !robot_from_is_proven(run)) {
        std::string member_name = rest, password;
        split_name(&member_name, &password);
        return begin_confirmation(run, &list, run.from, member_name, password);
    }
    // Leaving takes the member's own password on this list or a confirmed reply. The held line
    // comes back through robot_confirm, and this function then runs again from the top with
    // confirmed() true.
    if (!subscribe && !confirmed(run) && !member_password_given(run, &list, run.from)) {
        robot_hold_for_confirmation(run, run.from);
        return;
    }
    // Both calls return 0 for success and otherwise leave the reason in error, which robot_fail
    // stores for the report below.
    int32_t done = subscribe ? subscribe_address(run.from.c_str(), rest.c_str(), &list, error, run.quiet)
                             : unsubscribe_address(run.from.c_str(), &list, error, run.quiet);
    if (done != 0) robot_fail(run, error);
    else run.result = 0;
    report_outcome(run, done == 0, run.from.c_str(), subscribe, list);
}

// The argument is list, address, then an optional name: "staff joe Joe Smith" gives "staff", "joe"
// and "Joe Smith". An address without an "@", as here, is refused further down.
void robot_moderator_change(robot_run& run, bool add) {
    size_t position = 0;
    std::string name = next_word(run.argument, &position);
    std::string address = next_word(run.argument, &position);
    std::string member_name = rest_of(run.argument, position);
    list_definition list;
    char error[128];
    if (!lookup_list(&list, name, run.from, error)) return robot_stop(run, error);
    // A wrong password ends the command instead of falling back on confirmation, so the sender
    // learns of the mistake at once.
    if (list_password_wrong(run, list)) return robot_stop(run, "Password required for this operation.");
    // The From address must be a moderator of the list even when the list password is right. The
    // password replaces only the confirmation further down.
    if (!list.moderator[0] || !list.is_moderator)
        return robot_stop(run, ("Not list moderator." + robot_contact_text(list.moderator)).c_str());
    // The address is reduced to its bare form before use, and that form is what is added, removed
    // and shown in the report.
    char bare[256];
    if (address.empty() || !extract_address(bare, address.c_str(), sizeof bare) || !bare[0] || !std::strchr(bare, '@'))
        return robot_stop(run, "Syntax: ADD <list> <address>");
    // The From address alone is no proof of being the moderator.
    if (!list_password_given(run, list) && !confirmed(run)) {
        robot_hold_for_confirmation(run, run.from);
        return;
    }
    int32_t done = add ? subscribe_address(bare, member_name.c_str(), &list, error, run.quiet)
                       : unsubscribe_address(bare, &list, error, run.quiet);
    if (done != 0) robot_fail(run, error);
    else run.result = 0;
    report_outcome(run, done == 0, bare, add, list);
}

// Lock and membership file stay held from the permission tests to the last member read, so the
// answer shows one state of the list. Every exit in between closes the file first and then
// releases the lock.
void robot_enumerate(robot_run& run) {
    size_t position = 0;
    std::string name = next_word(run.argument, &position);
    list_definition list;
    char error[128];
    if (!lookup_list(&list, name, run.from, error)) return robot_stop(run, error);
    if (!lock_list(list.name, kLockWait)) return robot_stop(run, "Cannot open membership list - please try later.");
    membership_handle* members = open_membership_file(&list, 1);
    if (!members) {
        unlock_list(list.name);
        return robot_stop(run, "Cannot open membership list - please try later.");
    }
    bool allowed = list.is_moderator != 0;
    // Whether the answer rests on who the From names (moderator or member).
    bool by_identity = allowed;
    // Others than moderators get an answer only from a list that allows enumeration and is not
    // moderated. If it is also restricted, the From address must be a member who is not excluded.
    if (!allowed && list.enumerate && !list.moderated) {
        allowed = true;
        if (list.restricted) {
            by_identity = true;
            member_record self{};
            self.size = sizeof self;
            allowed = find_member(members, &self, run.from.c_str()) == 1 && self.status != MEMBER_EXCLUDED;
        }
    }
    if (!allowed) {
        close_membership_file(members);
        unlock_list(list.name);
        return robot_stop(run, ("Enumeration not allowed." + robot_contact_text(list.moderator)).c_str());
    }
    // The members go only to the address they were asked for in its name.
    if (by_identity && !robot_reply_reaches_from(run) && !list_password_given(run, list)) {
        close_membership_file(members);
        unlock_list(list.name);
        robot_hold_for_confirmation(run, run.from);
        return;
    }
    char today[64];
    format_packed_date_short(today, sizeof today, nullptr, SHORT_DATE_NO_TIME | SHORT_DATE_FULL_YEAR);
    std::string body = text_printf("Members of list '%s' as at %s:\r\n\r\n", list.name, today);
    // The membership test above may already have moved through the file, so the place is set again
    // before the members are read in turn.
    seek_membership_file(members, -1);
    member_record member{};
    member.size = sizeof member;
    while (read_next_member(members, &member, 0) == 1) {
        std::string text = member.address;
        if (member.name[0]) text += std::string(" (") + member.name + ")";
        if (member.status == MEMBER_NOMAIL) text += " (Not receiving mail)";
        if (member.status == MEMBER_DISABLED) text += " (Disabled by VERP error processor)";
        // A vacation without an end date gets no note, so the line shows just the address and the
        // name.
        if (member.status == MEMBER_VACATION && member.until.date.month)
            text += " (Not receiving mail until " + short_date(member.until.date) + ")";
        body += text + "\r\n";
    }
    close_membership_file(members);
    unlock_list(list.name);
    robot_answer(run, body);
}

// Needs no proof of identity because it shows list settings and no members. Each list becomes one
// block of text, and all blocks go out as a single answer.
void robot_list_lists(robot_run& run) {
    if (robot_config().no_list) return robot_fail(run, "LIST command restricted.");
    if (local_mail_config().list_file.empty()) return robot_fail(run, "No lists available.");
    const std::string& host = local_mail_config().myname;
    std::string body = text_printf("Lists at host %s\r\n\r\n", host.c_str());
    int32_t count = count_lists(0);
    for (int32_t ordinal = 1; ordinal <= count; ++ordinal) {
        list_definition list;
        char error[128];
        // No address is given to this look-up, so the answer is the same for every sender.
        // Concealed lists, and those that cannot be looked up, are left out without a word.
        if (find_list(&list, nullptr, ordinal, nullptr, error, nullptr) != 0 || list.concealed) continue;
        std::string text = "List ";
        char part[512];
        // Some lists carry a full address as their title, and that is shown alone. The others show
        // name, host and quoted title; snprintf cuts either form at 511 characters.
        if (list.title_is_address) std::snprintf(part, sizeof part, "%s\r\n", list.title);
        else std::snprintf(part, sizeof part, "%s@%s  \"%s\"\r\n", list.name, host.c_str(), list.title);
        text += part;
        std::snprintf(part, sizeof part,
                      "   Public subscription : %c\r\n   Moderated posting   : %c\r\n   Restricted posting  : %c\r\n",
                      list.is_public ? 'Y' : 'N', list.moderated ? 'Y' : 'N', list.restricted ? 'Y' : 'N');
        text += part;
        text += "   Anonymous posting   : ";
        text += list.anonymous == 1 ? "Yes, logged" : list.anonymous == 2 ? "Yes, unlogged" : "No";
        text += ".\r\n   Maximum # members   : ";
        // Zero and negative limits both mean that membership is not limited.
        if (list.limit > 0) std::snprintf(part, sizeof part, "%d\r\n", static_cast<int>(list.limit));
        else std::snprintf(part, sizeof part, "Unlimited\r\n");
        text += part;
        text += "   Digest format       : ";
        if (!list.digest_name[0]) {
            text += "Not supported.";
        } else {
            // A wait of 1 reads "Every hour"; a wait of 6 with a size of 50000 reads "Every 6
            // hours or when larger than 50000 bytes."
            if (list.digest_maxwait == 1) text += "Every hour";
            else text += "Every " + std::to_string(list.digest_maxwait) + " hours";
            // Sizes from 0x70000000 up stand for no size limit and are not mentioned.
            if (list.digest_maxsize < 0x70000000)
                text += " or when larger than " + std::to_string(list.digest_maxsize) + " bytes.";
        }
        text += "\r\n";
        if (list.moderator[0]) text += std::string("   Moderator ") + list.moderator + "\r\n";
        text += "\r\n";
        body += text;
    }
    robot_answer(run, body);
}

void robot_set_options(robot_run& run, bool moderator) {
    size_t position = 0;
    // The moderator's form puts the address first, "address list options", and the member's form
    // is "list options" with the address taken from From. Reading the words in this order lets the
    // rest of the function treat both alike.
    std::string address = moderator ? next_word(run.argument, &position) : run.from;
    std::string name = next_word(run.argument, &position);
    std::string option = rest_of(run.argument, position);
    if (name.empty() || option.empty() || address.empty()) {
        robot_fail(run, "Syntax error in SET command.");
        robot_report_printf(run, REPORT_PROCESSED, "Syntax error in SET command.\n");
        return;
    }
    if (is_wildcard(name)) {
        if (moderator) robot_report_printf(run, REPORT_PROCESSED, "MSET %s %s %s\n", address.c_str(), name.c_str(), option.c_str());
        else robot_report_printf(run, REPORT_PROCESSED, "SET %s %s\n", name.c_str(), option.c_str());
        // A list password speaks for one list, so a change across all of an address's lists takes
        // an administrator password.
        if (moderator && !is_admin_password(run.password.c_str())) {
            robot_fail(run, "Wildcard MSET command requires an administrator password.");
            robot_report_printf(run, REPORT_PROCESSED, "- Wildcard MSET command requires an administrator password.\n");
            return;
        }
        // Member passwords are kept per list and cannot cover a wildcard, so the member's own form
        // goes ahead only after a confirmed reply.
        if (!moderator && !confirmed(run)) {
            robot_hold_for_confirmation(run, run.from);
            return;
        }
        robot_report_printf(run, REPORT_PROCESSED, "- wildcard subscription update for %.30s\n%s", address.c_str(), kRule);
        // Each list reports its own message, and a refusal by one does not stop the others.
        int found = for_each_membership(address, [&](list_definition& list, const member_record&) {
            char message[128];
            set_subscription_options(&list, address.c_str(), option.c_str(), message);
            robot_report_printf(run, REPORT_PROCESSED, "List '%.30s': %s\n", list.name, message);
        });
        if (!found)
            robot_report_printf(run, REPORT_PROCESSED, "That address is not subscribed to any lists at this service.\n\n");
        robot_report_printf(run, REPORT_PROCESSED, "%s\n", kRule);
        return;
    }
    robot_report_printf(run, REPORT_PROCESSED, "%sSET %s %s\n", moderator ? "M" : "", name.c_str(), option.c_str());
    list_definition list;
    char error[128];
    if (!lookup_list(&list, name, run.from, error)) {
        robot_fail(run, error);
        robot_report_printf(run, REPORT_PROCESSED, "- error getting settings for list %.15s\n\n", name.c_str());
        return;
    }
    // Records whether a password has settled the matter. If it stays false and no confirmation is
    // present, the command is held and nothing is changed.
    bool allowed = false;
    if (moderator) {
        if (list_password_wrong(run, list)) {
            robot_fail(run, "Password required for this operation.");
            robot_report_printf(run, REPORT_PROCESSED, "- %s\n\n", "Password required for this operation.");
            return;
        }
        // The list password is enough here whoever the From names. Without it the From address
        // must be a moderator, and even then a confirmation follows, because a From alone proves
        // nothing.
        allowed = list_password_given(run, list);
        if (!allowed && (!list.moderator[0] || !list.is_moderator)) {
            robot_fail(run, "Not list moderator.");
            robot_report_printf(run, REPORT_PROCESSED, "- %s%s\n\n", "Not list moderator.",
                                robot_contact_text(list.moderator).c_str());
            return;
        }
    } else {
        // The member's own password on this list spares the confirmation.
        allowed = member_password_given(run, &list, address);
    }
    if (!allowed && !confirmed(run)) {
        robot_hold_for_confirmation(run, run.from);
        return;
    }
    char message[128];
    // The message is filled on success as well as on failure, so the report line below serves
    // both.
    if (!set_subscription_options(&list, address.c_str(), option.c_str(), message)) robot_fail(run, message);
    else run.result = 0;
    robot_report_printf(run, REPORT_PROCESSED, "- %s\n\n", message);
}

// The list name comes first in both forms, so MSTATUS takes "list address" while MSET takes
// "address list".
void robot_status(robot_run& run, bool moderator) {
    size_t position = 0;
    std::string name = next_word(run.argument, &position);
    std::string address = moderator ? next_word(run.argument, &position) : run.from;
    // Checked for the moderator's form alone. A member's STATUS without a name goes on to the
    // look-up and fails there.
    if (moderator && (name.empty() || address.empty())) {
        char text[96];
        std::snprintf(text, sizeof text, "Error getting settings for list %.15s", name.c_str());
        return robot_stop(run, text);
    }
    if (is_wildcard(name)) {
        if (moderator && !is_admin_password(run.password.c_str()))
            return robot_stop(run, "Wildcard MSTATUS requires an administrator password.");
        // Reading one's own settings takes less than changing them: it is enough that the answer
        // goes to the From address. If it would go elsewhere, the command waits for that address
        // to confirm.
        if (!moderator && !robot_reply_reaches_from(run)) {
            robot_hold_for_confirmation(run, run.from);
            return;
        }
        if (moderator) robot_report_printf(run, REPORT_PROCESSED, "MSTATUS %s %s\n", name.c_str(), address.c_str());
        else robot_report_printf(run, REPORT_PROCESSED, "STATUS %s\n", name.c_str());
        robot_report_printf(run, REPORT_PROCESSED, "(Wildcard subscription search for %.30s)\n\n%s", address.c_str(), kRule);
        int found = for_each_membership(address, [&](list_definition& list, const member_record& member) {
            // Headings are off because the search has printed its own, and the record passed is
            // the one for_each_membership has just read.
            write_subscription_status(run, list, address, &member, false, moderator);
            robot_report_printf(run, REPORT_PROCESSED, "%s", kRule);
        });
        if (!found)
            robot_report_printf(run, REPORT_PROCESSED, "That address is not subscribed to any lists at this service.\n\n");
        return;
    }
    list_definition list;
    char error[128];
    if (!lookup_list(&list, name, run.from, error)) {
        if (moderator) {
            char text[96];
            std::snprintf(text, sizeof text, "Error getting settings for list %.15s", name.c_str());
            return robot_stop(run, text);
        }
        robot_fail(run, error);
        robot_report_printf(run, REPORT_PROCESSED, "List \"%s\" not known here.\n", name.c_str());
        return;
    }
    if (moderator) {
        // A wrong password stops here, a right one replaces being a moderator, and with none the
        // From address must moderate the list.
        if (list_password_wrong(run, list)) return robot_stop(run, "Password required for this operation.");
        if (!list_password_given(run, list) && (!list.moderator[0] || !list.is_moderator))
            return robot_stop(run, "Not list moderator.");
    }
    // What concerns the From address (its subscription, or a member's seen
    // as its moderator) is told only to that address.
    if (!robot_reply_reaches_from(run) && !(moderator && list_password_given(run, list))) {
        robot_hold_for_confirmation(run, run.from);
        return;
    }
    // The lock covers just the reading of one record. The report is written after the release,
    // from the copy in memory.
    if (!lock_list(list.name, kLockWait)) return robot_fail(run, "Unable to access list - try again later.");
    membership_handle* members = open_membership_file(&list, 1);
    if (!members) {
        unlock_list(list.name);
        robot_fail(run, "Error opening list file.");
        robot_report_printf(run, REPORT_PROCESSED, "Error opening list file.\n");
        return;
    }
    member_record member{};
    member.size = sizeof member;
    bool is_member = find_member(members, &member, address.c_str()) == 1;
    close_membership_file(members);
    unlock_list(list.name);
    // Not being a member is an ordinary answer, passed on as null, and not a failure of the
    // command.
    write_subscription_status(run, list, address, is_member ? &member : nullptr, true, moderator);
}

// One OK serves two kinds of request, both with an id in the Subject. Held commands are tried
// first, and an id unknown there is then tried as a subscription confirmation.
void robot_confirm(robot_run& run) {
    // Set before anything can fail, so that each way out of this function leaves the run ended.
    run.ended = true;
    char id[kConfirmationIdLength + 1];
    if (!confirmation_id_from_subject(run.subject.c_str(), id))
        return robot_stop(run, "Subscription confirmation failed - bad subject field.");
    std::string held;
    int taken = take_held_command(id, run.from.c_str(), &held);
    if (taken == 1) {
        std::string confirmer = run.from;
        // Set just around the one command, so the proof does not reach any other command in the
        // run. The address is the From, which take_held_command has matched with the one the
        // command was held for.
        run.confirmed_for = confirmer;
        // Success is assumed before the command runs, so a failure that it records is what remains
        // afterwards.
        run.result = 0;
        robot_run_command(run, held);
        run.confirmed_for.clear();
        // Set again because the held command ran on the same robot_run and may have changed it.
        run.ended = true;
        return;
    }
    // A held command under this id that belongs to another address ends here. Only 0, no such held
    // command, goes on to the subscriptions.
    if (taken < 0) return robot_stop(run, "Subscription confirmation ID invalid or expired.");
    list_definition list;
    member_record member{};
    member.size = sizeof member;
    int32_t done = complete_subscription_confirmation(&list, &member, id, run.from.c_str());
    // The three codes for failure are tested before the report, since member and list are used
    // there as the completed subscription filled them in.
    if (done == -1) return robot_fail(run, "Subscription confirmation ID invalid or expired.");
    if (done == -2) return robot_fail(run, "Subscription failed: address excluded or system error.");
    if (done == 0) return robot_fail(run, "Already a list member.");
    run.result = 0;
    robot_report_printf(run, REPORT_PROCESSED, "\"%s\" has been added to list \"%s\".\n---\n", member.address, list.name);
    // The subscription already stands at this point. If the lock cannot be had, just the welcome
    // file is left out, and the command still counts as done.
    if (list.welcome[0] && lock_list(list.name, kWelcomeLockWait)) {
        send_list_file(&list, &member, 0);
        unlock_list(list.name);
    }
}
