/*
 * Presents the *.CNM files of a directory to the store as a format module. Registration allocates
 * an instance holding the directory, the host record and the location index, and for location 0 it
 * also fills the table of entries through which the store calls in. An added location gets only an
 * instance, and the new-mail folder is reported for such instances alone. The entries recover
 * their state from the instance pointer passed to them, so it must stay allocated until
 * fpln_release_instance frees it. Folders cannot be created, renamed or deleted here.
 */
#include "mailcore/store/formats/new_mail/new_mail_module.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/files/file_copy.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/store/formats/new_mail/new_mail_cache.h"
#include "mailcore/store/formats/new_mail/new_mail_internal.h"
#include "mailcore/store/mailbox/mailbox_record.h"

namespace {

constexpr alloc_id kInstanceId = 2921;

int16_t fpln_release_instance(void* instance) {
    tracked_free(instance);
    return 1;
}

// Both scan calls answer 0 for a match, so the loop adds one for each and stops at the first other
// answer. A path that does not fit counts as no messages.
int count_message_files(const new_mail_instance* self) {
    char pattern[MAX_PATH];
    if (!new_mail_path(self, "*.CNM", pattern, sizeof pattern)) return 0;
    dir_scan_record scan{};
    int count = 0;
    for (int more = dir_scan_first(pattern, &scan, 0, 0) == 0; more; more = dir_scan_next(&scan) == 0) ++count;
    dir_scan_close(&scan);
    return count;
}

// An added location shows its new mail as one folder of its own.
int16_t fpln_find_first_folder(void* instance, folder_record* out, void** search) {
    auto* self = static_cast<new_mail_instance*>(instance);
    if (search) *search = nullptr;
    // The instance of location 0 reports no folder here. The search pointer stays null because a
    // single folder needs no state between calls.
    if (!self || !out || !(self->flags & NEW_MAIL_ADDED_LOCATION)) return 0;
    auto* mailbox = static_cast<mailbox_record*>(self->host.mailbox);
    // The index is checked before it is used; without a mailbox or a location the id part stays
    // empty.
    location_record* location =
        mailbox && self->location < MAILBOX_LOCATIONS ? mailbox->locations[self->location] : nullptr;
    *out = folder_record{};
    lstrcpynA(out->name, "New mail folder", sizeof out->name);
    // One byte longer than the field, so an id that fills it is still copied whole.
    char location_id[sizeof location_record{}.id + 1] = "";
    if (location) lstrcpynA(location_id, location->id, sizeof location_id);
    // A location id of ABC gives ABC:NEW, which keeps the folders of different locations apart;
    // with no location the id is just :NEW.
    snprintf(out->id, sizeof out->id, "%s:NEW", location_id);
    out->module_slot = FORMAT_SLOT_NEW_MAIL;
    out->location = self->location;
    out->messages = count_message_files(self);
    return 1;
}

// The one folder was already given by fpln_find_first_folder, so the search ends here.
int16_t fpln_no_next_folder(void*, folder_record*, void*) { return 0; }
int16_t fpln_end_finding_folders(void*, void** search) {
    if (search) *search = nullptr;
    return 1;
}
int16_t fpln_refuse_folder(void*, folder_record*) { return 0; }
int16_t fpln_open_folder(void*, folder_record*, int) { return 1; }
int16_t fpln_refuse_rename(void*, folder_record*, const char*) { return 0; }
int16_t fpln_release_message(void*, folder_record*, message_summary*, int) { return 1; }
int16_t fpln_release_folder(void*, folder_record*) { return 1; }

// Saves the folder's summaries to the directory's cache while the list still exists. The result is
// 1 whatever the cache write does.
int16_t fpln_close_folder(void* instance, folder_record* folder) {
    auto* self = static_cast<new_mail_instance*>(instance);
    if (!self || !folder) return 0;
    write_new_mail_cache(self->directory, folder->summaries);
    return 1;
}

// The last two parameters change meaning with the code: size_or_type is a buffer size, a summary
// pointer, a rescan type or a folder pointer, and out_or_folder a buffer, a source path or a
// folder. A caller must match them to the code, as the casts cannot check it.
int fpln_control(int code, void* instance, intptr_t size_or_type, void* out_or_folder) {
    auto* self = static_cast<new_mail_instance*>(instance);
    if (!self) return 0;
    switch (code) {
    case FMCTL_LOCATION_DIRECTORY:
        if (!out_or_folder || size_or_type <= 0) return 0;
        lstrcpynA(static_cast<char*>(out_or_folder), self->directory, static_cast<int>(size_or_type));
        return 1;
    case FMCTL_REPLACE_MESSAGE_FILE: {
        auto* summary = reinterpret_cast<message_summary*>(size_or_type);
        const char* source = static_cast<const char*>(out_or_folder);
        if (!summary || !source) return 0;
        char id[sizeof summary->id + 1], path[MAX_PATH];
        summary_id_text(summary, id, sizeof id);
        // The id must be a bare file name, so that the copy lands in this instance's directory.
        if (!id[0] || strpbrk(id, "\\/:") || !new_mail_path(self, id, path, sizeof path)) return 0;
        // The destination comes first: the message file takes the content of source and keeps its
        // own name.
        return copy_file(path, source);
    }
    case FMCTL_RESCAN:
        // Type 1 is answered as done without scanning; other types go to fpln_rescan.
        if (size_or_type == 1) return 1;
        return fpln_rescan(self, static_cast<folder_record*>(out_or_folder));
    case FMCTL_RECOUNT:
        return fpln_recount(self, reinterpret_cast<folder_record*>(size_or_type));
    default:
        return 0;
    }
}

}  // namespace

// Fails only when the instance cannot be allocated. The instance is handed over through
// instance_out and, for location 0, also as default_instance.
int fpln_register(format_module_host* host, format_module* out, const char* location_directory,
                  int location_index, void** instance_out) {
    auto* instance = static_cast<new_mail_instance*>(tracked_calloc(sizeof(new_mail_instance), kInstanceId));
    if (!instance) return 0;
    if (host) instance->host = *host;
    // A null directory is stored as an empty string, so later code can read the field without a
    // test.
    lstrcpynA(instance->directory, location_directory ? location_directory : "", sizeof instance->directory);
    instance->location = static_cast<uint16_t>(location_index);
    if (location_index != 0) instance->flags |= NEW_MAIL_ADDED_LOCATION;
    if (instance_out) *instance_out = instance;
    // An added location leaves out untouched, since its instance works with the entries filled in
    // for location 0.
    if (location_index != 0 || !out) return 1;
    *out = format_module{};
    out->capabilities = NEW_MAIL_CAPABILITIES;
    out->default_instance = instance;
    out->version = 1;
    out->slot = FORMAT_SLOT_NEW_MAIL;
    lstrcpynA(out->display_name, kNewMailDisplayName, sizeof out->display_name);
    out->release_instance = fpln_release_instance;
    out->find_first_folder = fpln_find_first_folder;
    out->find_next_folder = fpln_no_next_folder;
    out->end_finding_folders = fpln_end_finding_folders;
    out->create_folder = fpln_refuse_folder;
    out->open_folder = fpln_open_folder;
    out->close_folder = fpln_close_folder;
    out->delete_folder = fpln_refuse_folder;
    out->rename_folder = fpln_refuse_rename;
    out->find_first_message = fpln_find_first_message;
    out->find_next_message = fpln_find_next_message;
    out->end_finding_messages = _fpln_end_finding_messages;
    out->open_message = _fpln_open_message;
    out->close_message = _fpln_close_message;
    out->read = _fpln_read;
    out->write = _fpln_write;
    out->delete_message = fpln_delete_message;
    out->update_message = fpln_update_message;
    out->release_message = fpln_release_message;
    out->release_folder = fpln_release_folder;
    out->seek = fpln_seek;
    out->tell = fpln_tell;
    out->control = fpln_control;
    return 1;
}
