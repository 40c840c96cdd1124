/*
 * Keeps ZEPHML.USR, which holds one user per line as a kind letter, a name and a full name between
 * semicolons. parse_user_line turns a line into a record, add_builtin_user_entry appends one line,
 * and write_builtin_users replaces the whole file from a list. Both writers change the file first
 * and go on to the cached record or the password files only when that worked.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/text_file_replace.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/resource/resource_file.h"
#include "common/text/text_lines.h"
#include "mailcore/engine/users/builtin_users.h"
#include "mailcore/engine/users/user_cache_internal.h"

namespace {

constexpr int kDefaultFullNameItem = 11;

// The non-empty pieces between semicolons, each without trailing blanks.
std::vector<std::string> user_line_fields(const char* line) {
    // Empty pieces are dropped, so "U;jane;  " gives just U and jane, and a blank full name reads
    // as an absent one. Leading blanks stay part of a piece.
    std::vector<std::string> fields;
    std::string piece;
    for (const char* p = line;; p++) {
        // The closing NUL counts as a separator, so the last piece is stored before the loop ends.
        if (*p == ';' || *p == '\0') {
            while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.pop_back();
            if (!piece.empty()) fields.push_back(piece);
            piece.clear();
            if (!*p) break;
        } else {
            piece += *p;
        }
    }
    return fields;
}

bool user_list_path(char* out, size_t size) {
    char root[MAX_PATH];
    return mailbox_root(root, sizeof root) && join_path(out, size, root, "ZEPHML.USR");
}

}  // namespace

const char* default_full_name() {
    // Built on the first call and kept from then on, so the returned pointer stays valid.
    static const std::string text = [] {
        char item[32] = "";
        // The buffer starts zeroed and its last byte is withheld from the read, so the text ends
        // in a NUL even when the item fills all 31 bytes.
        if (!read_resource_item(kDefaultFullNameItem, RESOURCE_FORMAT, item, sizeof item - 1, nullptr))
            return std::string("Mail user");
        return std::string(item);
    }();
    return text.c_str();
}

int parse_user_line(const char* line, builtin_user* out) {
    // The kind letter must be upper case. A line refused here, or for want of a name below, leaves
    // *out untouched.
    if (line[0] != 'A' && line[0] != 'U') return 0;
    std::vector<std::string> fields = user_line_fields(line);
    if (fields.size() < 2) return 0;
    *out = builtin_user{};
    out->flags = line[0] == 'A' ? uint32_t{BUILTIN_ADMINISTRATOR} : 0;
    std::snprintf(out->name, sizeof out->name, "%s", fields[1].c_str());
    if (fields.size() > 2) std::snprintf(out->full_name, sizeof out->full_name, "%s", fields[2].c_str());
    return 1;
}

int add_builtin_user_entry(const char* name, int kind, const char* full_name) {
    if (!name || !*name) return 0;
    builtin_user existing;
    // While AUTOADDRESS is on, this also finds names formed from full names, so a new name equal
    // to such a form of another user is refused.
    if (find_builtin_user(name, &existing)) return 0;
    char path[MAX_PATH];
    if (!user_list_path(path, sizeof path)) return 0;
    // Mode "r+" opens only an existing file, so adding a user fails when there is no list yet.
    FILE* file = counted_fopen(path, "r+");
    if (!file) return 0;
    builtin_user user{};
    user.flags = kind == 2 ? uint32_t{BUILTIN_ADMINISTRATOR} : 0;
    std::snprintf(user.name, sizeof user.name, "%s", name);
    std::snprintf(user.full_name, sizeof user.full_name, "%s", full_name ? full_name : "");
    user_mailbox_directory(user.mailbox, sizeof user.mailbox, user.name);
    std::fseek(file, 0, SEEK_END);
    bool ok = std::fprintf(file, "%c;%s;%s\n", kind == 2 ? 'A' : 'U', user.name,
                           user.full_name[0] ? user.full_name : default_full_name()) > 0;
    // Buffered output may fail only at the flush, so both results count before the cache is given
    // the user.
    ok = std::fflush(file) == 0 && ok;
    counted_fclose(file);
    if (!ok) return 0;
    append_cached_user(user);
    return 1;
}

int write_builtin_users(const list_header* users) {
    char path[MAX_PATH];
    if (!user_list_path(path, sizeof path)) return 0;
    std::vector<std::string> lines;
    for (list_node* n = users->first; n; n = n->next) {
        const auto* user = static_cast<const builtin_user*>(dlist_element(users, n));
        lines.push_back(std::string((user->flags & BUILTIN_ADMINISTRATOR) ? "A;" : "U;") + user->name + ";" +
                        (user->full_name[0] ? user->full_name : default_full_name()));
    }
    if (!replace_text_file(path, lines)) return 0;
    for (list_node* n = users->first; n; n = n->next)
        write_password_file(static_cast<const builtin_user*>(dlist_element(users, n)));
    return 1;
}
