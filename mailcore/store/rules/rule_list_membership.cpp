// AddToList and RemoveFromList. The originator they change is the envelope
// sender: a From: or Reply-To: line is the message's own claim and would let
// anyone put any address on a list or take it off.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/dates/packed_date.h"
#include "common/files/file_replace.h"
#include "mailcore/engine/messages/system_messages.h"
#include "common/text/case_fold.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/list_subscriptions.h"
#include "mailcore/store/lists/membership_file.h"
#include "mailcore/store/rules/rule_run.h"

namespace {

void report(const char* format, const char* text) { write_system_message_fmt(kRuleSource, MSG_NORMAL, format, text); }

// Returns an empty string when there is no sender, when no address can be taken from it, or when
// it is the null sender "<>"; change_list_membership then leaves the lists alone.
std::string envelope_originator(const rule_run& run) {
    if (!run.info.sender || !*run.info.sender) return "";
    char out[512];
    if (!extract_address(out, run.info.sender, sizeof out) || std::strcmp(out, "<>") == 0) return "";
    return out;
}

// A membership file named by its path, without a list definition: the
// member line is appended, or marked deleted, and the file replaced whole.
void change_membership_file(const char* path, const std::string& address, bool add) {
    std::vector<std::string> lines;
    FILE* file = std::fopen(path, "rb");
    if (file) {
        // A line longer than the buffer arrives in pieces, each its own element; written back in
        // the same order they form the same line again.
        char line[kMemberLineSize];
        while (std::fgets(line, sizeof line, file)) lines.emplace_back(line);
        std::fclose(file);
    }
    // A missing or empty file starts with the header, so adding creates the file. Removing from it
    // changes nothing, and nothing is written.
    if (lines.empty()) lines.push_back(std::string(kMembershipHeader) + "\r\n");
    // Refuses a file whose first line does not begin with the header, so a mistyped path cannot
    // get some other file rewritten.
    if (lines[0].compare(0, std::strlen(kMembershipHeader), kMembershipHeader) != 0) {
        report("Filter: '%.100s' is not a membership file", path);
        return;
    }
    bool changed = false, present = false;
    for (std::string& line : lines) {
        member_record member{};
        member.size = sizeof member;
        // A deleted entry does not count as present, so adding the address again appends a new
        // line and leaves the old one as it is.
        if (!parse_member_line(line.c_str(), &member) || member.status == MEMBER_DELETED ||
            compare_text_nocase(member.address, address.c_str()) != 0)
            continue;
        present = true;
        if (!add) {
            // The line stays with a deleted status, and the loop goes on, so further entries for
            // the same address are marked as well.
            member.status = MEMBER_DELETED;
            char text[kMemberLineSize];
            line = format_member_line(text, &member);
            changed = true;
        }
    }
    if (add && !present) {
        member_record member{};
        init_member_record(&member, address.c_str(), "");
        get_packed_date(&member.subscribed.date);
        char text[kMemberLineSize];
        lines.emplace_back(format_member_line(text, &member));
        changed = true;
    }
    // Adding a present member or removing an absent one ends here without touching the file.
    if (!changed) return;
    file_replacement replacement;
    if (!begin_file_replacement(&replacement, path, "wb")) {
        report("Filter: cannot write membership file '%.100s'", path);
        return;
    }
    for (const std::string& line : lines) std::fputs(line.c_str(), replacement.stream);
    if (!commit_file_replacement(&replacement)) report("Filter: cannot write membership file '%.100s'", path);
}

void change_mailing_list(const char* name, const std::string& address, bool add) {
    list_definition list{};
    if (find_list(&list, name, 0, nullptr, nullptr, nullptr) != 0) {
        report("Filter: no such mailing list '%.47s'", name);
        return;
    }
    char error[128] = "";
    int32_t result = add ? subscribe_address_no_name(address.c_str(), &list, error, 0)
                         : unsubscribe_address(address.c_str(), &list, error, 0);
    // Only a negative result is reported; other results pass without a message.
    if (result < 0) write_system_message_fmt(kRuleSource, MSG_NORMAL, "Filter: list '%.47s': %s", list.name, error);
}

}  // namespace

void change_list_membership(const rule_run& run, const char* list, bool add) {
    std::string address = envelope_originator(run);
    if (address.empty()) {
        report("Filter: %s: the message has no envelope sender", add ? "AddToList" : "RemoveFromList");
        return;
    }
    // An "@" marks a path: "@staff.mbr" changes the file staff.mbr, while "staff" is looked up as
    // a list name.
    if (list[0] == '@') {
        change_membership_file(list + 1, address, add);
    } else {
        change_mailing_list(list, address, add);
    }
}
