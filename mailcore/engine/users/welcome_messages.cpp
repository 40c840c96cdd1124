/*
 * Copies the *.DMI files of the base directory into a mailbox under random names and returns how
 * many copies succeeded; a file that fails is passed over and the rest still follow.
 */
#include <windows.h>

#include <cstdio>

#include "mailcore/engine/files/file_copy.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/scan/find_files.h"
#include "mailcore/engine/users/builtin_users.h"

int copy_welcome_messages(const char* mailbox) {
    char pattern[MAX_PATH];
    if (!base_dir_path(pattern, sizeof pattern, "*.DMI")) return 0;
    find_record found{};
    int copied = 0;
    for (int more = find_first_file(pattern, &found, 0) == 0; more; more = find_next_file(&found) == 0) {
        char source[MAX_PATH], hex[16], name[16], target[MAX_PATH];
        if (!base_dir_path(source, sizeof source, found.name)) continue;
        make_random_hex_name(hex, sizeof hex);
        // D, at most seven digits and ".CNM" come to 12 characters, an 8.3 name.
        std::snprintf(name, sizeof name, "D%.7s.CNM", hex);
        if (join_path(target, sizeof target, mailbox, name) && copy_file(target, source)) copied++;
    }
    find_close(&found);
    return copied;
}
