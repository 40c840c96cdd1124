/*
 * Reads, writes and checks the password and APOP secret that each user keeps in PASSWD.ZF of the
 * mailbox directory. Reading fills the two fields of a user record, and writing builds the
 * complete set of lines and replaces the file in one go. Changing one value goes through the user
 * look-up, updates the cached record and then rewrites the file with its other lines kept. Checks
 * work on the record that the look-up returns.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/text_file_replace.h"
#include "mailcore/engine/paths/core_paths.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"
#include "mailcore/engine/users/builtin_users.h"
#include "mailcore/engine/users/user_cache_internal.h"

namespace {

constexpr const char* kHeaderLine = "# Tolvane/32 User Information File";

// The line must contain a colon, which the callers ensure by matching a prefix that ends in one.
// Only the first colon separates, so a value may itself contain colons; a value too long for the
// field is cut.
void copy_value(char* field, size_t size, const char* line) {
    const char* value = skip_blanks(std::strchr(line, ':') + 1);
    std::snprintf(field, size, "%s", value);
}

// Writes the lines to a new file beside PASSWD.ZF and renames it over the
// old one: the passwords never pass through a shared temporary directory,
// and a failed write leaves the old file in place.
int replace_password_file(const char* mailbox, const std::vector<std::string>& lines) {
    char path[MAX_PATH];
    if (!join_path(path, sizeof path, mailbox, "PASSWD.ZF")) return 0;
    return replace_text_file(path, lines);
}

}  // namespace

void read_password_file(const char* mailbox, builtin_user* user) {
    // Both fields are cleared before anything can fail, so each early return leaves them empty and
    // not with values from an earlier user.
    user->password[0] = '\0';
    user->apop_secret[0] = '\0';
    char path[MAX_PATH];
    if (!join_path(path, sizeof path, mailbox, "PASSWD.ZF")) return;
    FILE* file = counted_fopen(path, "r");
    if (!file) return;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        strip_line_end(line);
        // Either keyword sets the password. When several lines match, the last one in the file
        // wins, which set_builtin_password relies on.
        if (starts_with_nocase(line, "POP3_ACCESS:") || starts_with_nocase(line, "GENERAL:")) {
            copy_value(user->password, sizeof user->password, line);
        } else if (starts_with_nocase(line, "APOP_SECRET:")) {
            copy_value(user->apop_secret, sizeof user->apop_secret, line);
        }
    }
    counted_fclose(file);
}

// Keeps nothing of the old file: other lines are lost, unlike in set_builtin_password, which
// carries them over.
int write_password_file(const builtin_user* user) {
    return replace_password_file(user->mailbox, {kHeaderLine, std::string("POP3_access: ") + user->password,
                                                 std::string("APOP_secret: ") + user->apop_secret});
}

int set_builtin_password(const char* name, int key, const char* value) {
    if (key != 1 && key != 2) return 0;
    builtin_user user;
    if (!find_builtin_user(name, &user)) return 0;
    // The value is cut to the field here, and the file line below is built from the field, so
    // cache and file get the same text.
    if (key == 1) std::snprintf(user.password, sizeof user.password, "%s", value);
    else std::snprintf(user.apop_secret, sizeof user.apop_secret, "%s", value);
    update_cached_user(user);

    const char* replaced = key == 1 ? "POP3_ACCESS" : "APOP_SECRET";
    std::vector<std::string> lines;
    char path[MAX_PATH];
    FILE* file = join_path(path, sizeof path, user.mailbox, "PASSWD.ZF") ? counted_fopen(path, "r") : nullptr;
    if (file) {
        char line[256];
        while (std::fgets(line, sizeof line, file)) {
            strip_line_end(line);
            // Both keywords are 11 characters long, so one length serves for either. With key 1,
            // "pop3_access: old" is dropped whatever its case, while the header and the APOP line
            // stay.
            if (compare_text_nocase_n(line, replaced, 11) != 0) lines.emplace_back(line);
        }
        counted_fclose(file);
    } else {
        lines.emplace_back(kHeaderLine);
    }
    // The new line goes last. An older "GENERAL:" line may still stand above it, but the reader
    // takes the last match and so finds this value.
    lines.push_back(key == 1 ? std::string("POP3_access: ") + user.password
                             : std::string("APOP_secret: ") + user.apop_secret);
    return replace_password_file(user.mailbox, lines);
}

int check_builtin_password(const char* name, char* text, int mode) {
    builtin_user user;
    if (!find_builtin_user(name, &user)) return 0;
    // The comparison is case-sensitive. The test of the first character comes before it, so an
    // empty text cannot match a user without a password.
    if (mode == 1) return user.password[0] && std::strcmp(text, user.password) == 0 ? 1 : 0;
    if (mode == 2) {
        std::snprintf(text, sizeof user.apop_secret, "%s", user.apop_secret);
        return user.apop_secret[0] ? 1 : 0;
    }
    return 0;
}
