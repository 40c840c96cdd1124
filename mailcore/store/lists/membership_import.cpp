/*
 * Turns plain text address lists into entries of a list's membership file. Both public functions
 * end in one helper, which opens the source, takes the list's lock, opens the membership file and
 * feeds it line by line. They differ in what they check first: the import leaves a file that is
 * already a membership file alone, while the conversion moves an old subscriber file aside when it
 * bears the extension the new file needs.
 */
#include "mailcore/store/lists/membership_import.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/messages/system_messages.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/membership_file.h"

namespace {

constexpr int kLockWait = 3;
constexpr int kSourceLineSize = 1023;

bool is_mlf(const char* path) {
    const char* extension = file_extension(path);
    return extension && compare_text_nocase(extension, ".MLF") == 0;
}

bool starts_with_header(const char* path) {
    FILE* file = counted_fopen(path, "rb");
    if (!file) return false;
    char first[512];
    bool header = std::fgets(first, sizeof first, file) && starts_with_nocase(first, kMembershipHeader);
    counted_fclose(file);
    return header;
}

// Adds every line of source to the open membership file.
void add_lines(FILE* source, membership_handle* members) {
    char line[kSourceLineSize];
    while (std::fgets(line, sizeof line, source)) {
        // fgets takes at most 1022 characters here, so the tail of a longer line is read away;
        // otherwise it would come back as a line of its own and could be added as another member.
        if (!std::strchr(line, '\n') && !std::feof(source)) {  // the rest of a longer line
            int c;
            while ((c = std::fgetc(source)) != EOF && c != '\n') {
            }
        }
        strip_line_end(line);
        if (!line[0]) continue;
        char* text = line;
        // A fresh record per line keeps the N status or digest option of one line from reaching
        // the next.
        member_record member{};
        member.size = sizeof member;
        init_member_record(&member, nullptr, nullptr);
        if (*text == ',') {
            member.status = MEMBER_NOMAIL;
            ++text;
        }
        if (char* mark = std::strchr(text, '\x01')) {
            // Clearing bit 0x20 accepts d as well as D; with nothing after the mark, mark[1] is
            // the string's terminator and does not match.
            if ((mark[1] & ~0x20) == 'D') member.options[0] = 'D';
            *mark = '\0';
        }
        if (!extract_address(member.address, text, sizeof member.address) || !member.address[0]) continue;
        extract_display_name(member.name, text, sizeof member.name);
        // An address already present or barred is turned down by add_member, and the loop goes on
        // with the next line.
        add_member(members, &member);
    }
}

int fill_from(list_definition* list, const char* source_path) {
    FILE* source = counted_fopen(source_path, "r");
    if (!source) return 0;
    if (!lock_list(list->name, kLockWait)) {
        counted_fclose(source);
        return 0;
    }
    membership_handle* members = open_membership_file(list, 0);
    if (members) {
        add_lines(source, members);
        close_membership_file(members);
    }
    unlock_list(list->name);
    counted_fclose(source);
    return members != nullptr;
}

}  // namespace

int import_membership_list(list_definition* list, const char* text_path) {
    if (!list || !text_path) return 0;
    if (is_mlf(text_path) && starts_with_header(text_path)) return 1;
    return fill_from(list, text_path);
}

int convert_subscriber_file(list_definition* list) {
    if (!list) return 0;
    std::string source = list->file;
    if (GetFileAttributesA(source.c_str()) == INVALID_FILE_ATTRIBUTES) return 1;  // nothing kept yet
    if (is_mlf(source.c_str())) {
        if (starts_with_header(source.c_str())) return 1;
        // Cuts the four characters of the extension: news.mlf becomes news.V2X. MoveFileA fails
        // when that name exists, so an earlier .V2X is not overwritten.
        std::string renamed = source.substr(0, source.size() - 4) + ".V2X";
        if (!MoveFileA(source.c_str(), renamed.c_str())) return 0;
        write_system_message_fmt(kListSource, MSG_SIGNIFICANT,
                                 "Lists: %.120s was an old-format subscriber file; it is now %.120s and the "
                                 "members go into a new .MLF file.",
                                 source.c_str(), renamed.c_str());
        source = renamed;
    }
    return fill_from(list, source.c_str());
}
