// Importing a message file into a folder: the file is scanned into a
// summary, attached to the single-message-file pseudo-folder and copied
// like any folder message.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/crypto/md5.h"
#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/engine/random/core_random.h"
#include "mailcore/store/folders/folder_operations.h"
#include "mailcore/store/formats/single_file/single_file_module.h"
#include "mailcore/store/headers/rfc822_date.h"
#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/messages/msgfile.h"

// Returns 1 only when the copy succeeds. summary_out is filled even after a failed copy, but left
// untouched by the earlier returns.
int32_t SERVICE_CALL folder_import_message_file(folder_record* folder, const char* path, message_summary* summary_out,
                                                int32_t, int32_t extra_flags) {
    if (!folder || !path || !*path) return 0;
    message_summary summary{};
    msgfile_handle handle = msgfile_open(path, 0);
    if (!handle) return 0;
    scan_message_summary(handle, &summary);
    msgfile_close(handle);
    // A zero month or day means the scan gave no usable date, so the current one stands in for
    // both dates; the zone stays as scanned.
    if (summary.written_date.date.month == 0 || summary.written_date.date.day == 0) {
        get_packed_date(&summary.written_date.date);
        summary.local_date = summary.written_date;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 0;
    summary.size = data.nFileSizeLow;

    packed_date now{};
    get_packed_date(&now);
    char text[600];
    // The fixed-width fields may fill up without a terminator; the extra zeroed byte supplies it.
    char from[sizeof summary.from + 1] = "", subject[sizeof summary.subject + 1] = "";
    memcpy(from, summary.from, sizeof summary.from);
    memcpy(subject, summary.subject, sizeof summary.subject);
    // The random number lets repeated imports of one file at the same moment get different names.
    snprintf(text, sizeof text, "%s:%s:%s:%d:%s", from, subject, rfc822_date_text(&now),
             static_cast<int>(random_below(0x7FFF)), path);
    char digest[40] = "";
    md5_hex(text, digest);
    memset(summary.file_name, 0, sizeof summary.file_name);
    // The 32 hex digits and their terminator fit the 34-byte field.
    lstrcpynA(summary.file_name, digest, sizeof summary.file_name);
    const char* name = strrchr(path, '\\');
    name = name ? name + 1 : path;
    memset(summary.id, 0, sizeof summary.id);
    // At most 13 characters survive: "longmessagename.txt" becomes "longmessagena".
    lstrcpynA(summary.id, name, sizeof summary.id);

    if (!single_file_folder_attach(&summary, path, 0)) return 0;
    uint32_t flags = summary.flags;
    // The extra flags apply only during the copy; restoring the old word keeps them out of
    // summary_out.
    summary.flags |= static_cast<uint32_t>(extra_flags);
    int32_t copied = folder_copy_message(&summary, folder);
    summary.flags = flags;
    // Detaching comes before the hand-over and also after a failed copy, so the caller never
    // receives a summary that is still attached.
    single_file_folder_detach(&summary);
    if (summary_out) *summary_out = summary;
    // A failed copy is reported: the message is not in the folder.
    return copied != COPY_FAILED ? 1 : 0;
}
