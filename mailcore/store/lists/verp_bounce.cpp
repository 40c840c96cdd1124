/*
 * Turns a returned list copy into a change of one member's record. The address is parsed first,
 * then the message must pass as a failure report, and only then is the list looked up and locked.
 * Under that lock count_bounce searches the membership file and either raises the member's counter
 * or disables or deletes the member. Once the address is known to be VERP the result is 1 whatever
 * happens later, so the caller cannot tell a counted bounce from a dropped one.
 */
#include "mailcore/store/lists/verp_bounce.h"

#include <cstdio>
#include <cstring>

#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/paths/core_paths.h"
#include "common/text/case_fold.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_secret.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/membership_file.h"
#include "mailcore/store/lists/verp_address.h"

namespace {

// The count is kept as a letter in options[2] of the member record; this mark stands there for no
// count.
constexpr char kNoBounces = '-';
constexpr int kCounterLimit = 26;  // the count stops at Z
constexpr int kListLockWait = 3;

void log_action(const list_definition& list, const member_record& member, bool unsubscribed) {
    std::string path = verp_log_path(list.list_id);
    if (path.empty()) return;
    FILE* log = counted_fopen(path.c_str(), "ab");
    if (!log) return;
    char date[64];
    packed_date now{};
    get_packed_date(&now);
    format_packed_date(0, date, &now);
    std::fprintf(log, "%s: %s", date, member.address);
    if (member.name[0]) std::fprintf(log, " (%s)", member.name);
    std::fputs(unsubscribed ? " unsubscribed\n" : " suspended\n", log);
    counted_fclose(log);
}

// A missing or empty envelope, one containing "<>" and one from which no address can be extracted
// all pass as an empty sender.
bool null_sender(const char* envelope) {
    if (!envelope || !envelope[0] || std::strstr(envelope, "<>")) return true;
    char bare[256] = "";
    return !extract_address(bare, envelope, sizeof bare) || !bare[0];
}

// Only the part before "@" is searched, so a host name that contains the word does not match.
bool local_part_names(const std::string& from, const char* word) {
    char bare[256] = "";
    if (!extract_address(bare, from.c_str(), sizeof bare)) return false;
    std::string local(bare, std::strcspn(bare, "@"));
    return find_text_nocase(local.c_str(), word) != nullptr;
}

// Only a report that a delivery failed counts against a member. An
// out-of-office or other automatic reply to a list copy says nothing about
// the address: it comes with a sender of its own (delivery reports have
// none) or, sent with none, carries the marks of an automatic reply.
bool is_delivery_failure(job_record* job) {
    if (!job) return true;
    job_info info{};
    if (get_job_info(job, &info) != 1 || !null_sender(info.sender)) return false;
    std::string type = find_job_header(job, "Content-Type");
    // A formal delivery report is decided here, before the sender's name or the automatic reply
    // marks are looked at.
    if (find_text_nocase(type.c_str(), "multipart/report") && find_text_nocase(type.c_str(), "delivery-status"))
        return true;
    std::string from = find_job_header(job, "From");
    // This comes before the marks below, so a report from a mail daemon counts even when it also
    // carries "Auto-Submitted: auto-replied".
    if (from.empty() || local_part_names(from, "MAILER-DAEMON") || local_part_names(from, "POSTMASTER")) return true;
    if (starts_with_nocase(find_job_header(job, "Auto-Submitted").c_str(), "auto-replied")) return false;
    if (!find_job_header(job, "X-Autoreply").empty() || !find_job_header(job, "X-Autorespond").empty()) return false;
    if (starts_with_nocase(find_job_header(job, "Precedence").c_str(), "auto_reply")) return false;
    std::string subject = find_job_header(job, "Subject");
    for (const char* mark : {"Out of Office", "Automatic reply", "Auto:", "Autoreply", "Auto-reply", "Vacation"})
        if (starts_with_nocase(subject.c_str(), mark)) return false;
    return true;
}

// Counts the bounce against the active member with that address (or, given
// a member key, the member the key names).
void count_bounce(list_definition& list, const std::string& address, const std::string& key) {
    membership_handle* members = open_membership_file(&list, 0);
    if (!members) return;
    member_record member{};
    member.size = sizeof member;
    bool found = false;
    seek_membership_file(members, -1);
    while (read_next_member(members, &member, 2) == 1) {
        // The long form brings the address itself. The short form brings only a hash, so the key
        // of each member read is computed until one agrees.
        bool named = key.empty() ? compare_text_nocase(member.address, address.c_str()) == 0
                                 : list_hashes_equal(verp_member_key(member.address, list.list_id), key);
        if (named) {
            found = true;
            break;
        }
    }
    if (found) {
        char counter = member.options[2];
        if (counter == kNoBounces || counter < 'A' || counter > 'Z') counter = 'A';
        // errors is the alphabet position of the next letter. No count is taken as 'A' (65), which
        // gives 65 - 63 = 2 and is stored below as 'B' (2 + 64); 'Y' gives 26, and 'Z' stays
        // there.
        int errors = counter < 'Z' ? counter - 63 : kCounterLimit;
        // Mode 2 acts on the first bounce. Otherwise the limit must be exceeded: with verp_maxerrs
        // 4, a member at 'C' moves to 'D' (4), and the next bounce gives 5 and acts. A limit of 26
        // or more is never exceeded.
        if (list.verp_mode == 2 || list.verp_maxerrs < errors) {
            bool unsubscribe = (list.verp_flags & 0x1) != 0;
            if (unsubscribe) {
                member.status = MEMBER_DELETED;
            } else {
                member.status = MEMBER_DISABLED;
                // The count is cleared with the suspension, so a member who is made active again
                // does not start at the limit.
                member.options[2] = kNoBounces;
            }
            if (list.verp_flags & 0x100) log_action(list, member, unsubscribe);
        } else {
            member.options[2] = static_cast<char>(errors + 64);
        }
        update_member(members, &member);
    }
    close_membership_file(members);
}

}  // namespace

std::string verp_log_path(int list_id) {
    char scratch[MAX_PATH], name[32], path[MAX_PATH];
    get_scratch_directory(scratch, sizeof scratch);
    std::snprintf(name, sizeof name, "%d.MVR", list_id);
    // An empty path tells log_action to skip the entry; the change to the member goes ahead
    // without it.
    if (!join_path(path, sizeof path, scratch[0] ? scratch : base_directory(), name)) return "";
    return path;
}

int handle_verp_bounce(job_record* job, const char* address, const char*) {
    verp_fields fields;
    verp_parse_result parsed = parse_verp_address(address, &fields);
    if (parsed == VERP_NOT_VERP) return 0;
    // Forged addresses and automatic replies are consumed too, but they leave before any list is
    // looked up or locked.
    if (parsed != VERP_GENUINE || !is_delivery_failure(job)) return 1;
    list_definition list{};
    if (!find_list_by_id(&list, fields.list_id, nullptr)) return 1;
    // When the lock is not obtained the bounce is consumed uncounted; nothing here tries again
    // later.
    if (lock_list(list.name, kListLockWait) != 1) return 1;
    count_bounce(list, fields.member, fields.member_key);
    unlock_list(list.name);
    return 1;
}
