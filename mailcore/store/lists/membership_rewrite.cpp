/*
 * Compacts membership files by copying the lines worth keeping into a replacement file that takes
 * the old one's place once it is complete. The rewrite on request decides from the parsed member
 * and can fill in passwords on the way. The daily run takes the lists by ordinal, first changes
 * due members in place through the membership file functions, then closes that handle and drops
 * the deleted lines, all under the same list lock.
 */
#include "mailcore/store/lists/membership_rewrite.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/packed_date.h"
#include "common/files/file_replace.h"
#include "mailcore/engine/files/private_file_access.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_mail.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/list_template.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/membership_file.h"

namespace {

constexpr int kLockWait = 3;

// One whole line of the file with its line end, however long; false at the
// end.
bool read_whole_line(FILE* in, std::string* line) {
    line->clear();
    char piece[kMemberLineSize];
    while (std::fgets(piece, sizeof piece, in)) {
        line->append(piece);
        // A line longer than the buffer arrives in several pieces, and only the newline ends it. A
        // last line without a newline is still returned, because the text gathered is not empty.
        if (!line->empty() && line->back() == '\n') break;
    }
    return !line->empty();
}

// Copies the membership file into a replacement, keeping the header and the
// comment lines and passing each member line, whole, through keep (false
// drops it; it may change the line).
template <typename Keep>
int rewrite_lines(const char* path, Keep keep, bool* dropped_any) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return 0;
    file_replacement replacement;
    if (!begin_file_replacement(&replacement, path, "wb")) {
        std::fclose(in);
        return 0;
    }
    // Access is narrowed while the replacement is still empty, before member data goes into it.
    restrict_file_access(replacement.temp_path);
    std::string line;
    bool first = true, ok = true;
    while (ok && read_whole_line(in, &line)) {
        // The first line is copied whatever it holds, as are comments and blank lines; keep sees
        // the rest only.
        bool is_member = !first && line[0] != '#' && line[0] != '\r' && line[0] != '\n';
        first = false;
        if (is_member && !keep(line)) {
            if (dropped_any) *dropped_any = true;
            continue;
        }
        ok = std::fwrite(line.data(), 1, line.size(), replacement.stream) == line.size();
    }
    // A read error ends the loop just as the end of the file does. Without this check a copy cut
    // short would replace the full membership file.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    if (!ok) {
        abandon_file_replacement(&replacement);
        return 0;
    }
    return commit_file_replacement(&replacement);
}

// Counts whole days of 86400 seconds from the subscription date: 30 days add 2592000 seconds.
time_t expiry_time(const packed_date& subscribed, int32_t days) {
    return packed_date_to_time(&subscribed) + static_cast<time_t>(days) * 86400;
}

void send_expiry_notice(const list_definition& list, const member_record& member) {
    char template_path[MAX_PATH];
    base_dir_path(template_path, sizeof template_path, list.moderated ? "AUTOEXPM.TOL" : "AUTOEXP.TOL");
    // Without the template file no notice goes out; the caller marks the member deleted all the
    // same.
    if (GetFileAttributesA(template_path) == INVALID_FILE_ATTRIBUTES) return;
    const std::string host = local_mail_config().myname;
    char days[16];
    std::snprintf(days, sizeof days, "%d", static_cast<int>(list.autoexpiration));
    const char* parameters[10] = {member.address, member.name, list.name, list.title, host.c_str(),
                                  list.moderator, days,        nullptr,   nullptr,    nullptr};
    char temp[MAX_PATH];
    if (!make_temp_file_name(temp, sizeof temp)) return;
    int expanded = expand_list_template(template_path, temp, parameters);
    if (expanded) {
        char from[300];
        std::snprintf(from, sizeof from, "\"Mail System at %s\" <postmaster@%s>", host.c_str(), host.c_str());
        submit_list_message(from, nullptr, member.address, "Re: Automatic unsubscription notification", temp,
                            expanded == 2);
    }
    std::remove(temp);
}

// One list's pass: 1 done, 0 when its file could not be compacted (the run
// then stops until the next day).
int expire_one(list_definition* list) {
    // A list that is in use counts as done, so the run goes on to the next one; its members wait
    // for a later run.
    if (!lock_list(list->name, kLockWait)) return 1;
    packed_date today;
    get_packed_date(&today);
    time_t now = std::time(nullptr);
    membership_handle* members = open_membership_file(list, 0);
    if (members) {
        // Opening for writing leaves the position at the end of the file, where the loop would
        // find no member.
        seek_membership_file(members, -1);
        member_record member{};
        member.size = sizeof member;
        while (read_next_member(members, &member, 0) == 1) {
            member_record changed = member;
            int32_t next = get_member_record_position(members);
            // A month of 0 means no subscription date, and such a member does not expire. Expiry
            // is tested before vacation, so a member due for both is deleted. A vacation ends on
            // its until date itself, since an equal date also passes the comparison.
            if (list->autoexpiration && member.subscribed.date.month &&
                expiry_time(member.subscribed.date, list->autoexpiration) < now) {
                changed.status = MEMBER_DELETED;
                send_expiry_notice(*list, member);
            } else if (member.status == MEMBER_VACATION &&
                       compare_packed_dates(&today, &member.until.date) >= 0) {
                changed.status = MEMBER_ACTIVE;
                std::memset(&changed.until, 0, sizeof changed.until);
            }
            // Bit 4 resets the counter on weekday 0 and bit 2 on the first of the month; with both
            // set, either day will do.
            if (list->verp_mode == 1 && (((list->verp_flags & 4) && today.weekday == 0) ||
                                         ((list->verp_flags & 2) && today.day == 1))) {
                changed.options[2] = '-';
            }
            if (std::memcmp(&changed, &member, sizeof member) != 0) {
                update_member(members, &changed);
                // The update may move the file position, so the loop returns to the line it
                // handled and reads past it. Flags 1 matter here: that line may now be marked D,
                // and a read that skips D lines would swallow the next live member unhandled.
                seek_membership_file(members, next);
                member_record skip{};
                skip.size = sizeof skip;
                read_next_member(members, &skip, 1);  // past the line just handled
            }
        }
        close_membership_file(members);
    }
    char path[260];
    int ok = 1;
    if (members && membership_file_path(path, list->file)) {
        // Looks at the status letter only, in either case, so a deleted line goes even when the
        // rest of it would not parse.
        ok = rewrite_lines(path, [](const std::string& line) { return (line[0] & ~0x20) != 'D'; }, nullptr);
    }
    unlock_list(list->name);
    return ok;
}

}  // namespace

int rewrite_membership_file(list_definition* list, int mode, const char* default_password) {
    if (!list) return 0;
    char path[260];
    if (!membership_file_path(path, list->file)) return 0;
    lock_list_table(1);
    int done = rewrite_lines(path, [&](std::string& line) {
        // A line longer than any member line the readers take is kept as it
        // stood: it is no one's to rewrite.
        if (line.size() >= kMemberLineSize) return true;
        member_record member{};
        member.size = sizeof member;
        if (!parse_member_line(line.c_str(), &member)) return true;  // kept as it stood
        if (member.status == MEMBER_DELETED) return false;
        // The line is formatted anew only when a password is filled in; other members keep their
        // text byte for byte.
        if (mode == 1 && !member.password[0] && default_password) {
            std::snprintf(member.password, sizeof member.password, "%s", default_password);
            char formatted[kMemberLineSize];
            line = format_member_line(formatted, &member);
        }
        return true;
    }, nullptr);
    lock_list_table(0);
    return done;
}

int expire_list_members() {
    lock_list_table(1);
    for (int ordinal = 1; ordinal <= kMaxLists; ++ordinal) {
        list_definition list;
        // The first ordinal without a list ends the run, so lists must be numbered without gaps to
        // be reached.
        if (find_list(&list, nullptr, ordinal, nullptr, nullptr, nullptr) != 0) break;
        if (!expire_one(&list)) break;
    }
    lock_list_table(0);
    return 1;
}
