/*
 * Loads a list's members for editing and later merges the edits by writing the whole file anew.
 * apply_membership_changes indexes changed and removed members by their folded original address,
 * streams the present file into a temporary one while replacing or dropping those lines, and then
 * appends new members whose address has not turned up. A failure on the way abandons the temporary
 * file; otherwise it is committed in place of the old one. The index points into the caller's
 * changes, so these and the records they name must stay alive during the call.
 */
#include "mailcore/store/lists/membership_changes.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "common/files/file_replace.h"
#include "common/text/case_fold.h"
#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/engine/files/private_file_access.h"
#include "mailcore/store/lists/list_passwords.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/membership_file.h"

namespace {

std::string folded(const char* address) {
    std::string key;
    for (const char* c = address; *c; ++c) key += static_cast<char>(upcase_char_ext(static_cast<unsigned char>(*c)));
    return key;
}

// One whole line with its line end, however long; false at the end.
bool read_line(FILE* in, std::string* line) {
    line->clear();
    // A line longer than 1023 characters is put together from several pieces, so it can be copied
    // unharmed. A last line without a line end is returned as it is.
    char piece[kMemberLineSize];
    while (std::fgets(piece, sizeof piece, in)) {
        line->append(piece);
        if (line->back() == '\n') break;
    }
    return !line->empty();
}

bool write_member(FILE* out, const member_record& member) {
    char line[kMemberLineSize];
    format_member_line(line, &member);
    size_t length = std::strlen(line);
    bool ok = std::fwrite(line, 1, length, out) == length;
    // The line holds the member's password, so it is wiped from the stack.
    SecureZeroMemory(line, sizeof line);
    return ok;
}

// A new member as add_member makes one: subscribed now, and a password when
// the list gives one.
bool write_new_member(FILE* out, const list_definition& list, const member_record& member) {
    // Works on a copy, so the caller's record gets neither the date nor the password. A password
    // already given wins, then the list's default, then a generated one.
    member_record added = member;
    get_packed_date(&added.subscribed.date);
    if (!added.password[0]) std::snprintf(added.password, sizeof added.password, "%s", list.def_password);
    if (!added.password[0] && list.auto_password) generate_list_password(added.password, sizeof added.password, 0);
    bool ok = write_member(out, added);
    SecureZeroMemory(&added, sizeof added);
    return ok;
}

}  // namespace

int load_membership(list_definition* list, std::vector<member_record>* members) {
    // Mode 1 opens an existing file for reading, so a list without a membership file gives 0 and
    // no file is created.
    membership_handle* handle = open_membership_file(list, 1);
    if (!handle) return 0;
    seek_membership_file(handle, -1);
    member_record member{};
    member.size = sizeof member;
    while (read_next_member(handle, &member, 0) == 1) {
        members->push_back(member);
        member.size = sizeof member;
    }
    SecureZeroMemory(&member, sizeof member);
    close_membership_file(handle);
    return 1;
}

int apply_membership_changes(list_definition* list, const std::vector<membership_change>& changes) {
    if (changes.empty()) return 1;
    // A list without a membership file yet gets one with its header.
    if (membership_handle* created = open_membership_file(list, 0)) close_membership_file(created);
    char path[260];
    if (!membership_file_path(path, list->file)) return 0;
    // When two changes name the same original address, the later one in the vector wins.
    std::unordered_map<std::string, const membership_change*> edits;
    for (const membership_change& change : changes) {
        if ((change.operation == MEMBER_CHANGED || change.operation == MEMBER_REMOVED) && change.original_address)
            edits[folded(change.original_address)] = &change;
    }
    FILE* in = std::fopen(path, "rb");
    if (!in) return 0;
    file_replacement out;
    if (!begin_file_replacement(&out, path, "wb")) {
        std::fclose(in);
        return 0;
    }
    // Done before anything is written, since the lines carry passwords.
    restrict_file_access(out.temp_path);
    std::unordered_map<std::string, bool> present;
    std::string line;
    bool first = true, ok = true;
    while (ok && read_line(in, &line)) {
        member_record member{};
        member.size = sizeof member;
        // The first line, comments, overlong or unreadable lines and deleted members are copied
        // byte for byte. Deleted ones do not count as present, so their address can be added anew.
        bool is_member = !first && line[0] != '#' && line.size() < kMemberLineSize &&
                         parse_member_line(line.c_str(), &member) && member.status != MEMBER_DELETED;
        first = false;
        if (is_member) {
            std::string key = folded(member.address);
            auto edit = edits.find(key);
            if (edit != edits.end()) {
                const membership_change* change = edit->second;
                edits.erase(edit);  // a member listed twice is edited once
                // Not entered in present, so one call can remove an address and add it again as a
                // new member.
                if (change->operation == MEMBER_REMOVED) continue;
                ok = write_member(out.stream, *change->member);
                // The address after the edit is what counts: if a@x becomes b@x, a new member b@x
                // is refused and a new a@x is accepted.
                present[folded(change->member->address)] = true;
                continue;
            }
            present[key] = true;
        }
        ok = std::fwrite(line.data(), 1, line.size(), out.stream) == line.size();
    }
    // read_line returns false on a read error as well as at the end. Without this test a file read
    // halfway would replace the complete one.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // New members wait until the whole file has been read, because present is complete only then.
    // Entering each key also keeps a second new member with the same address out.
    for (const membership_change& change : changes) {
        if (!ok || change.operation != MEMBER_NEW || !change.member->address[0]) continue;
        std::string key = folded(change.member->address);
        if (present.count(key)) continue;
        present[key] = true;
        ok = write_new_member(out.stream, *list, *change.member);
    }
    if (!ok) {
        abandon_file_replacement(&out);
        return 0;
    }
    return commit_file_replacement(&out);
}
