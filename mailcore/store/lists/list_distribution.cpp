/*
 * Turns one posting into the mail a list sends out. distribute_to_list reads the facts of the
 * posting, finds the list, takes its lock and then checks for loops, password, size, moderation
 * and membership, in that order. What passes is added to the digest file and copied into jobs for
 * the remaining members, either one job each or a few shared ones, and then archived. Scope
 * objects hold the lock, the membership file and the posting's read position, so each return gives
 * them back. The result is 0 for done or quietly dropped, -1 for refused or failed, -2 for a later
 * retry, and a value of its own for one kind of anonymous list.
 */
#include "mailcore/store/lists/list_distribution.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/addresses/notifiable_address.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "common/text/case_fold.h"
#include "mailcore/store/lists/list_archive.h"
#include "mailcore/store/lists/list_copy_header.h"
#include "mailcore/store/lists/list_digest.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_moderation.h"
#include "mailcore/store/lists/list_passwords.h"
#include "mailcore/store/lists/list_posting.h"
#include "mailcore/store/lists/list_statistics.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/list_texts.h"
#include "mailcore/store/lists/membership_file.h"
#include "mailcore/store/lists/verp_address.h"

namespace {

constexpr int kErrorSize = 256;
constexpr int kListLockWait = 3;

// Keeps two ids apart that are made within the same tick and second; being atomic, it never gives
// two threads the same number.
std::atomic<long> posting_counter{3000};

// Writes the text and hands the result back, so that a check can report and return in one
// statement. error_out must hold 256 bytes, and the format may use one text at most.
int refuse(char* error_out, int result, const char* format, const char* text = "") {
    std::snprintf(error_out, kErrorSize, format, text);
    return result;
}

std::string make_message_id() {
    char id[160];
    std::snprintf(id, sizeof id, "%ld.%ld.%ld@%s", static_cast<long>(GetTickCount()), posting_counter++,
                  static_cast<long>(std::time(nullptr)), local_mail_config().myname.c_str());
    return id;
}

// Puts the posting's data file back where the caller had it.
class posting_position {
public:
    explicit posting_position(job_record* job) : job_(job), position_(get_job_file_position(job, 2)) {}
    ~posting_position() {
        // A negative position means that none could be read at the start; the beginning of the
        // data is the fallback.
        if (position_ >= 0) seek_job_file(job_, position_, 2);
        else rewind_job(job_, 2);
    }
    posting_position(const posting_position&) = delete;
    posting_position& operator=(const posting_position&) = delete;

private:
    job_record* job_;
    int32_t position_;
};

// The list's lock for the scope: every way out releases it.
class held_list {
public:
    explicit held_list(const char* name) : name_(name), held_(lock_list(name, kListLockWait) == 1) {}
    ~held_list() {
        // A lock that was not obtained belongs to someone else and must not be released here.
        if (held_) unlock_list(name_.c_str());
    }
    bool held() const { return held_; }
    held_list(const held_list&) = delete;
    held_list& operator=(const held_list&) = delete;

private:
    std::string name_;
    bool held_;
};

class open_members {
public:
    open_members(list_definition* list, int mode) : handle_(open_membership_file(list, mode)) {}
    ~open_members() {
        if (handle_) close_membership_file(handle_);
    }
    membership_handle* get() const { return handle_; }
    open_members(const open_members&) = delete;
    open_members& operator=(const open_members&) = delete;

private:
    membership_handle* handle_;
};

std::vector<std::string> take_moderators(list_header* moderators) {
    std::vector<std::string> out;
    // Copies the addresses out and clears the list at once, so the many early returns of
    // distribute_to_list have nothing left to free.
    for (list_node* n = moderators->first; n; n = n->next)
        out.emplace_back(static_cast<const char*>(dlist_element(moderators, n)));
    dlist_clear(moderators);
    return out;
}

bool equal_address(const std::string& a, const char* b) {
    // Without the test for empty, a posting that lacks one of the compared addresses would match a
    // member line with no address.
    return !a.empty() && compare_text_nocase(a.c_str(), b) == 0;
}

// A posting that already carries this list's address among its list names is taken for one of the
// list's own copies coming back.
bool names_this_list(const posting_facts& facts, const list_definition& list) {
    std::string own = list_address_text(list);
    for (char& c : own) c = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(c)));
    for (const std::string& value : facts.list_names) {
        if (find_text_nocase(value.c_str(), own.c_str())) return true;
    }
    return false;
}

struct list_member_copy {
    std::string address;
    bool digest;
};

// The members read in one pass: who gets single copies, how many take the
// digest, and the poster's own line.
struct member_census {
    int members = 0;
    int digest_members = 0;
    std::vector<list_member_copy> active;
    bool poster_found = false;
    member_record poster{};
};

member_census read_members(membership_handle* members, const posting_facts& facts) {
    member_census census;
    member_record member{};
    member.size = sizeof member;
    seek_membership_file(members, -1);
    while (read_next_member(members, &member, 0) == 1) {
        if (member.status == MEMBER_EXCLUDED) continue;
        // Counts each line that is not excluded, whatever its status, whereas active holds only
        // those that can receive. The two can differ, which matters for singles in
        // distribute_to_list.
        census.members++;
        bool digest = member.options[0] == 'D';
        if (digest) census.digest_members++;
        // The first matching line wins, and the whole record is kept because it is later changed
        // and written back.
        if (!census.poster_found &&
            (equal_address(facts.from, member.address) || equal_address(facts.resent_from, member.address) ||
             equal_address(facts.reply_to, member.address) || equal_address(facts.sender, member.address))) {
            census.poster_found = true;
            census.poster = member;
        }
        if (member.status == MEMBER_ACTIVE && member.address[0]) census.active.push_back({member.address, digest});
    }
    return census;
}

// The lines of the list's signature after its first, each with CR LF.
std::string signature_text(const list_definition& list) {
    // The file's first line is not wanted here; send_digest uses it as the subject of the
    // signature part. Without a signature or a readable file the text is empty, and write_copy
    // adds nothing.
    if (!list.list_signature[0]) return "";
    FILE* file = counted_fopen(list.list_signature, "rb");
    if (!file) return "";
    std::string text;
    char line[1100];
    bool first = true, line_start = true;
    while (std::fgets(line, sizeof line, file)) {
        size_t length = std::strcspn(line, "\r\n");
        bool ended = line[length] != '\0';
        bool skip = first;
        if (line_start) first = false;
        if (!skip) text.append(line, length);
        if (ended && !skip) text += "\r\n";
        line_start = ended;
        if (skip && !ended) first = true;  // the rest of a long first line
    }
    counted_fclose(file);
    return text;
}

// What the copies of one posting have in common, worked out once. The pointers are borrowed from
// distribute_to_list, so a plan must not outlive that call. It is filled by position, so a change
// in the order of the fields must be made there too.
struct copy_plan {
    list_definition* list;
    job_record* posting;
    std::string from_text;
    const posting_facts* facts;
    std::string message_id;
    std::string envelope_sender;
    std::string signature;
};

// Writes to the job when there is one, else to the file. The signature comes last because the
// header writer also copies the posting's body.
bool write_copy(const copy_plan& plan, FILE* file, job_record* job, const char* errors_to) {
    list_copy_request request;
    request.list = plan.list;
    request.from_text = plan.from_text.c_str();
    request.subject = plan.facts->subject.c_str();
    request.posting = plan.posting;
    request.message_id = plan.message_id.c_str();
    request.errors_to = errors_to;
    if (write_list_message_headers(file, job, request) != 1) return false;
    if (plan.signature.empty()) return true;
    if (job) return append_job_data(job, plan.signature.data(), static_cast<int>(plan.signature.size())) != 0;
    return std::fwrite(plan.signature.data(), 1, plan.signature.size(), file) == plan.signature.size();
}

// Runs after the members' jobs are finished, and an archive that cannot be opened or written does
// not change the result.
void archive_copy(const copy_plan& plan) {
    if (FILE* archive = open_list_archive(*plan.list)) {
        write_copy(plan, archive, nullptr, nullptr);
        close_list_archive(archive);
    }
}

bool finish_job(job_record* job) {
    bool closed = close_job(job) == 1;
    release_job(job);
    return closed;
}

// One job per member, each with the member's own return address.
int send_one_job_per_member(const copy_plan& plan, const std::vector<const list_member_copy*>& members,
                            char* error_out) {
    const std::string host = local_mail_config().myname;
    for (const list_member_copy* member : members) {
        // With a LIST_ID the return address is made from the member's address and the list, so
        // that a bounce tells which member it concerns. Without one, or when no such address can
        // be made, the shared sender is used.
        std::string sender = plan.list->list_id
                                 ? make_verp_address(member->address.c_str(), plan.list->list_id, host.c_str())
                                 : plan.envelope_sender;
        if (sender.empty()) sender = plan.envelope_sender;
        job_record* job = create_job(QUEUE_CORE, sender.c_str(), nullptr, JF_NOFILTER);
        if (!job) return refuse(error_out, -1, "Failure creating list job.");
        bool ok = add_job_recipient(job, member->address.c_str()) && write_copy(plan, nullptr, job, sender.c_str());
        // Jobs for earlier members are already finished here. The result is therefore -1 and not
        // the -2 of send_fanout: a retry would send those members a second copy.
        if (!ok) {
            requeue_job(job, 1);
            return refuse(error_out, -1, "Failure creating list job.");
        }
        finish_job(job);
    }
    archive_copy(plan);
    return 0;
}

// A few jobs that share the members in turn.
int send_fanout(const copy_plan& plan, const std::vector<const list_member_copy*>& members, char* error_out) {
    int fanout = plan.list->fanout < 1 ? 1 : plan.list->fanout > kMaxFanoutJobs ? kMaxFanoutJobs : plan.list->fanout;
    std::vector<job_record*> jobs(static_cast<size_t>(fanout), nullptr);
    bool ok = true;
    size_t next = 0;
    // Members are dealt out in turn: with a fanout of 3, members A to E go A and D, B and E, and C
    // alone. A job is created at its first member, so two members never make more than two jobs.
    for (const list_member_copy* member : members) {
        job_record*& job = jobs[next];
        next = (next + 1) % jobs.size();
        if (!job) job = create_job(QUEUE_CORE, plan.envelope_sender.c_str(), nullptr, JF_NOFILTER);
        if (!job || !add_job_recipient(job, member->address.c_str())) {
            ok = false;
            break;
        }
    }
    // All recipients are in place before the first text is written, and no job is finished until
    // each has its text; that is what lets a failure take everything back.
    for (job_record* job : jobs)
        if (ok && job) ok = write_copy(plan, nullptr, job, nullptr);
    if (!ok) {
        // Nothing has gone out yet: the jobs go, and the posting waits for
        // another attempt rather than reaching only some of the members.
        for (job_record* job : jobs)
            if (job) requeue_job(job, 1);
        return refuse(error_out, -2, "Failure creating list job.");
    }
    for (job_record* job : jobs)
        if (job) finish_job(job);
    archive_copy(plan);
    return 0;
}

}  // namespace

int distribute_to_list(job_record* posting, const char* list_name, char* error_out) {
    error_out[0] = '\0';
    // Declared before the lock and the membership file, so it is undone last, after both are
    // released.
    posting_position restore(posting);
    std::string message_id = make_message_id();
    posting_facts facts = read_posting_facts(posting);
    if (facts.from.empty()) return refuse(error_out, -1, "No from: field in message.");
    // Dropped without an error: the result is 0 and the error text stays empty.
    if (!is_notifiable_address(facts.from.c_str())) return 0;

    list_definition list{};
    list_header moderator_list{};
    char error[128] = "";
    if (find_list(&list, list_name, 0, facts.from.c_str(), error, &moderator_list) != 0)
        return refuse(error_out, -1, "%s", error);
    std::vector<std::string> moderators = take_moderators(&moderator_list);
    // Locks under the name in the record, not the caller's spelling, as the digest run does too.
    held_list lock(list.name);
    if (!lock.held()) return refuse(error_out, -2, "List '%.40s' is busy; will retry.", list.name);

    // Signs of automatic mail or of a loop. The posting is dropped with 0, since an answer could
    // keep the loop going.
    if (facts.automatic || names_this_list(facts, list) || facts.loop_marks >= kListHopLimit) return 0;

    // A probe counts as a moderator's posting. It skips the password and size checks, stays out of
    // the digest and goes to each active member in a job of its own.
    bool probe = (get_job_flags(posting) & JF_LIST_PROBE) != 0;
    bool moderator = probe || posting_has_moderator_rights(list, facts);
    if (!probe) {
        if (list.password_posting) {
            if (!facts.has_password) return refuse(error_out, -1, "List '%.15s' requires password for posting.", list.name);
            // Either password will do, but the list's own is tried only when the list has one.
            bool accepted = check_list_password(&list, LIST_POSTING_PASSWORD, facts.password.c_str()) ||
                            (list.password[0] && check_list_password(&list, LIST_PASSWORD, facts.password.c_str()));
            if (!accepted) return refuse(error_out, -1, "List '%.15s': invalid posting password.", list.name);
        }
        job_info info{};
        get_job_info(posting, &info);
        // A limit of 0 means no limit, and a message of exactly the limit still passes.
        if (list.maximum_size > 0 && info.message_size > static_cast<uint32_t>(list.maximum_size)) {
            raise_list_statistic(list.name, LIST_STAT_TOO_LARGE);
            return refuse(error_out, -1, "Message too large for submission.");
        }
    }
    // Bounces go to ERRORS_TO or, without one, to the poster. The two empty texts are filled in
    // further down, once the posting can no longer be refused.
    copy_plan plan{&list, posting, "", &facts, message_id, list.errors_to[0] ? list.errors_to : facts.from, ""};

    // Declared after the lock, so the file is closed before the lock is released.
    open_members members(&list, 0);
    if (!members.get()) return refuse(error_out, -2, "Membership file of list '%.40s' cannot be opened.", list.name);

    if (list.moderated && !moderator) {
        raise_list_statistic(list.name, LIST_STAT_MODERATION_ERROR);
        // Without MOD_REDIRECT the poster is only told whom to contact; with it the posting is
        // handed over and nothing below runs.
        if (!list.mod_redirect)
            return refuse(error_out, -1, "Moderated list: contact '%.45s'", moderators.empty() ? list.moderator : moderators[0].c_str());
        return submit_for_moderation(posting, list, error_out) == 1 ? 0 : -1;
    }
    member_census census = read_members(members.get(), facts);
    // A member line of any status except excluded counts as membership, because read_members looks
    // for the poster before it asks for active.
    if (list.restricted && !census.poster_found && !moderator) {
        raise_list_statistic(list.name, LIST_STAT_RESTRICTION_ERROR);
        // If the posting cannot be handed to the moderators, it falls through to the refusal.
        if (list.mod_redirect && submit_for_moderation(posting, list, error_out) == 1) return 0;
        return refuse(error_out, -1, "List is restricted and you are not a member.");
    }

    std::string digest_from;
    // Replaces the poster in both the copies and the digest. The title is either the complete From
    // text or the quoted name in front of the list's address.
    if (list.anonymous) {
        plan.from_text = list.title_is_address ? std::string(list.title)
                                               : "\"" + std::string(list.title) + "\" <" + list_address_text(list) + ">";
        digest_from = plan.from_text;
    } else {
        digest_from = facts.from;
        plan.from_text = facts.from_text.empty() ? facts.from : facts.from_text;
    }

    raise_list_statistic(list.name, LIST_STAT_POSTINGS);
    if (census.poster_found) {
        // Changes the record read_members copied; writing it back relies on the lock having been
        // held since before the reading.
        census.poster.postings++;
        get_packed_date(&census.poster.last_posting.date);
        update_member(members.get(), &census.poster);
    }

    // When this is false, digest members are treated like the others and get single copies.
    bool digest_run = !probe && !digest_file_path(list).empty();
    long digest_part = -1;
    if (digest_run && census.digest_members > 0) {
        if (!append_digest_part(list, posting, digest_from.c_str(), facts.subject.c_str(), message_id.c_str(),
                                &digest_part))
            digest_part = -1;
    }
    // With 10 members, 4 of them on digest, this is 6 in a digest run and 10 otherwise. It may be
    // above 0 with no active receiver; then no job is made, but the send function still writes the
    // archive copy.
    int singles = digest_run ? census.members - census.digest_members : census.members;
    plan.signature = signature_text(list);

    int result = 0;
    if (singles != 0) {
        // 'N' in the second option means that the poster wants no copy of their own postings. The
        // comparison uses the address of the member line, since the poster may have been
        // recognised by Reply-to or Sender instead of From.
        bool not_to_poster = census.poster_found && census.poster.options[1] == 'N';
        std::vector<const list_member_copy*> receivers;
        receivers.reserve(census.active.size());
        for (const list_member_copy& member : census.active) {
            if (member.digest && digest_run) continue;
            if (not_to_poster && !probe && compare_text_nocase(member.address.c_str(), census.poster.address) == 0)
                continue;
            // Points into census.active, which must not change until the jobs are made.
            receivers.push_back(&member);
        }
        if (probe || list.verp_mode == 1) result = send_one_job_per_member(plan, receivers, error_out);
        else result = send_fanout(plan, receivers, error_out);
    } else if (digest_part >= 0 && list.archive[0]) {
        // Everyone takes the digest, so neither send function runs to fill the archive; the part
        // just added to the digest file is copied instead.
        if (FILE* archive = open_list_archive(list)) {
            copy_digest_tail(list, digest_part, archive);
            close_list_archive(archive);
        }
    }
    if (result != 0) return result;
    // Also a success: the value tells the caller that the list was defined with ANONYMOUS set to
    // T.
    return list.anonymous == 2 ? kListDeliveredAnonymously : 0;
}
