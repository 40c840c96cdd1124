// Copy and Move: the message as new mail in another mailbox.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/alias_file.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/export/write_job_to_file.h"
#include "mailcore/engine/queue/job_files.h"
#include "common/text/case_fold.h"
#include "mailcore/store/rules/rule_run.h"

namespace {

void report(const char* format, const char* text) { write_system_message_fmt(kRuleCopySource, MSG_NORMAL, format, text); }

// INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so a missing path must
// be ruled out before the bit is tested.
bool is_directory(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Writes the message under a name without extension and renames it only
// once complete, so a reader of the directory never sees half a message.
bool store_message(job_record* job, const char* directory, const char* extension, const char* who) {
    char name[16], path[MAX_PATH], final_path[MAX_PATH];
    // Up to 30 random names are tried. Both the temporary and the final name must be free, as
    // MoveFileA fails when its target exists.
    for (int tries = 0; tries < 30; ++tries) {
        make_random_file_name(name, sizeof name, "", "");
        std::snprintf(path, sizeof path, "%s\\%s.$CP", directory, name);
        std::snprintf(final_path, sizeof final_path, "%s\\%s%s", directory, name, extension);
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES || GetFileAttributesA(final_path) != INVALID_FILE_ATTRIBUTES)
            continue;
        // The position in the job's file is saved and put back after the export, whether or not
        // that worked, so the caller can go on reading where it was.
        int32_t position = get_job_file_position(job, 2);
        bool written = write_job_to_file(job, path, 0) == 1;
        if (position >= 0) seek_job_file(job, position, 2);
        if (!written || !MoveFileA(path, final_path)) {
            // Removes what a failed write or rename left behind; the error is not tried again
            // under another name.
            DeleteFileA(path);
            report("Filter: Copy/Move, file error on '%.30s'", final_path);
            return false;
        }
        return true;
    }
    report("Filter: Copy/Move, file error on user '%.20s'", who);
    return false;
}

}  // namespace

// Returns 1 only when the message was stored. The target is taken as a directory after "@", then
// as an alias for a public folder, then as a local user; an empty or null target gives 0 without a
// report.
int copy_to_user_mailbox(job_record* job, const char* target) {
    if (!target || !*target) return 0;
    if (target[0] == '@') {
        if (!is_directory(target + 1)) {
            report("Filter: Copy/Move, bad pubfolder path in '%.20s'", target);
            return 0;
        }
        return store_message(job, target + 1, ".CNM", target) ? 1 : 0;
    }
    char alias[1024] = "";
    if (lookup_alias(alias, target) > 0 && starts_with_nocase(alias, "PUBLIC:")) {
        // The 7 is the length of "PUBLIC:", so "PUBLIC: c:\board" leads to "c:\board" once the
        // blanks are passed.
        const char* folder = alias + 7;
        while (*folder == ' ' || *folder == '\t') ++folder;
        if (!is_directory(folder)) {
            report("Filter: Copy/Move, bad pubfolder path in '%.20s'", target);
            return 0;
        }
        // Messages reached through the alias get the extension .CNR, while the other two ways use
        // .CNM.
        return store_message(job, folder, ".CNR", target) ? 1 : 0;
    }
    char user[256], found[1024] = "";
    std::snprintf(user, sizeof user, "%s", target);
    // An alias that does not start with "PUBLIC:" is not followed; the target itself must then be
    // a local user.
    if (is_local_user(nullptr, user, found) <= 0) {
        report("Filter: Copy/Move, bad user '%.20s'", target);
        return 0;
    }
    char mailbox[MAX_PATH];
    if (get_mailbox_path(mailbox, user, nullptr) != 1 || !is_directory(mailbox)) {
        report("Filter: Copy/Move, bad mailbox for '%.20s'", target);
        return 0;
    }
    void* access = nullptr;
    // User access is held only around the write, and both the failed and the normal path end it.
    if (!begin_user_access(user, nullptr, &access)) {
        end_user_access(access);
        report("Filter: Copy/Move, init delivery failure for '%.20s'", target);
        return 0;
    }
    bool stored = store_message(job, mailbox, ".CNM", target);
    end_user_access(access);
    return stored ? 1 : 0;
}
