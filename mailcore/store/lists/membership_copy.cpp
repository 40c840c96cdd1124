/*
 * Makes one list's membership file out of another's, as a plain file copy or through a filter. The
 * filtered way parses each member line, drops or alters the member and formats it again, under a
 * new header naming the target. It writes to a temporary file that is committed after the source
 * has been read without error, so a read failure leaves the target alone.
 */
#include "mailcore/store/lists/membership_copy.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/files/file_replace.h"
#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/engine/files/file_copy.h"
#include "mailcore/engine/files/private_file_access.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/membership_file.h"

namespace {

// Deleted members are dropped even when no status filter is on. also_nomail matters just together
// with active_only.
bool keeps(const membership_copy_filter& filter, int32_t status) {
    if (status == MEMBER_DELETED) return false;
    if (!filter.active_only) return true;
    return status == MEMBER_ACTIVE || status == MEMBER_VACATION || (filter.also_nomail && status == MEMBER_NOMAIL);
}

// One whole line with its line end, however long; false at the end.
bool read_line(FILE* in, std::string* line) {
    line->clear();
    char piece[kMemberLineSize];
    while (std::fgets(piece, sizeof piece, in)) {
        line->append(piece);
        if (line->back() == '\n') break;
    }
    return !line->empty();
}

int filtered_copy(const char* from, const char* to, const list_definition* target, const membership_copy_filter& filter) {
    FILE* in = std::fopen(from, "rb");
    if (!in) return 0;
    file_replacement out;
    if (!begin_file_replacement(&out, to, "wb")) {
        std::fclose(in);
        return 0;
    }
    // Comes before the first write, because member lines hold passwords.
    restrict_file_access(out.temp_path);
    std::fprintf(out.stream, "%s for list '%s@%s'\r\n", kMembershipHeader, target->name,
                 local_mail_config().myname.c_str());
    // Taken once before the loop, so all members with a reset date carry the same time.
    packed_date now{};
    get_packed_date(&now);
    std::string line;
    bool first = true;
    while (read_line(in, &line)) {
        if (first) {  // the source's header names the source list
            first = false;
            continue;
        }
        // Comment lines pass unchanged. Blank lines, lines of 1024 characters or more and lines
        // that do not parse are dropped below.
        if (line[0] == '#') {
            std::fwrite(line.data(), 1, line.size(), out.stream);
            continue;
        }
        member_record member{};
        member.size = sizeof member;
        if (line.size() >= kMemberLineSize || !parse_member_line(line.c_str(), &member) ||
            !keeps(filter, member.status))
            continue;
        if (filter.reset_dates) member.subscribed.date = now;
        if (filter.reset_postings) {
            std::memset(&member.last_posting, 0, sizeof member.last_posting);
            member.postings = 0;
        }
        // Null keeps each member's own password, while an empty text is not null and clears it.
        if (filter.password) std::snprintf(member.password, sizeof member.password, "%s", filter.password);
        char formatted[kMemberLineSize];
        std::fputs(format_member_line(formatted, &member), out.stream);
        SecureZeroMemory(&member, sizeof member);
    }
    // The loop ends alike at the end of the file and on a read error; this tells them apart before
    // a shortened copy could be committed.
    bool read_ok = !std::ferror(in);
    std::fclose(in);
    if (!read_ok) {
        abandon_file_replacement(&out);
        return 0;
    }
    return commit_file_replacement(&out);
}

}  // namespace

int copy_membership_file(const list_definition* source, const list_definition* target,
                         const membership_copy_filter* filter) {
    char from[260];
    char to[260];
    if (!membership_file_path(from, source->file) || !membership_file_path(to, target->file)) return 0;
    if (filter) return filtered_copy(from, to, target, *filter);
    // The copy keeps the header naming the source list. open_membership_file still accepts it,
    // since it compares just the fixed beginning of that line.
    if (!copy_file(to, from)) return 0;
    restrict_file_access(to);
    return 1;
}
