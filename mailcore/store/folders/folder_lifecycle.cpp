// Creating, opening, closing, deleting and renaming folders of a mailbox.
#include <windows.h>

#include <cstring>

#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/store/folders/folder_operations.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/hierarchy/folder_hierarchy.h"
#include "mailcore/store/mailbox/mailbox_manager.h"

namespace {

constexpr source_id kSource = 13200;
constexpr alloc_id kFolderId = 2200;
constexpr alloc_id kSummaryId = 2201;

// Decided by the record's address, not by its name or flags; a folder without a mailbox never
// counts as new mail.
bool is_new_mail_folder(const folder_record* folder) {
    auto* mailbox = static_cast<mailbox_record*>(folder->mailbox);
    return mailbox && mailbox->new_mail == folder;
}

// Releases every listed summary through its own module (a summary of the
// new-mail folder may belong to any module) and empties the list.
void release_summaries(folder_record* folder, int closing) {
    if (!folder->summaries) return;
    for (list_node* node = folder->summaries->first; node; node = node->next) {
        auto* summary = static_cast<message_summary*>(dlist_element(folder->summaries, node));
        // A summary that names no folder of its own is treated as belonging to the folder being
        // released.
        folder_record* owner = summary->folder ? summary->folder : folder;
        void* instance = nullptr;
        format_module* module = get_folder_format_module(owner, &instance);
        if (module && module->release_message) module->release_message(instance, owner, summary, closing);
    }
    // Emptied only after the loop, because each module is handed a pointer to the element inside
    // the list.
    dlist_clear(folder->summaries);
}

// Rebuilds the list from the module's own search. Both counters are set from what was appended, so
// a message whose append failed is not counted.
void list_messages(folder_record* folder, format_module* module, void* instance) {
    prepare_summary_list(folder);
    dlist_clear(folder->summaries);
    int32_t messages = 0, unread = 0;
    if (module->find_first_message) {
        message_summary summary{};
        void* search = nullptr;
        // A result of 0 or below ends the search; a module without find_next_message yields one
        // message at most.
        for (int16_t found = module->find_first_message(instance, 0, folder, &summary, &search); found > 0;
             found = module->find_next_message ? module->find_next_message(instance, 0, folder, &summary, search)
                                               : 0) {
            summary.folder = folder;
            summary.reserved2 = 0;
            if (dlist_append(folder->summaries, &summary, kSummaryId)) {
                ++messages;
                if (!(summary.flags & MSG_READ)) ++unread;
            }
            // Cleared so that fields the module leaves unset do not carry over from the message
            // before.
            summary = message_summary{};
        }
        // Called even when nothing was found, since the first call may already have set search.
        if (module->end_finding_messages) module->end_finding_messages(instance, &search);
    }
    folder->messages = messages;
    folder->unread = unread;
}

}  // namespace

// The module creates the folder from a local record, which is then appended to the mailbox's list.
// The caller gets the listed record, and it stays valid only as long as the folder is listed.
folder_record* SERVICE_CALL folder_create_ex(mailbox_record* mailbox, const char* module_name, const char* name,
                                             int32_t, int32_t location) {
    if (!name || !*name) {
        write_system_message(kSource, MSG_INFORMATIONAL,
                             "FOLDER: Attempt to create folder with zero-length or NULL name");
        return nullptr;
    }
    if (!mailbox) return nullptr;
    format_module* module = find_format_module(module_name);
    if (!module || !module->create_folder) {
        write_system_message_fmt(kSource, MSG_INFORMATIONAL,
                                 "FOLDER: Error getting foldering interface for module '%.20s'",
                                 module_name ? module_name : "");
        return nullptr;
    }
    location_record* place = mailbox_location(mailbox, location);
    void* instance = place ? place->instances[module->slot] : nullptr;
    if (!instance) return nullptr;
    folder_record folder{};
    // A longer name is cut to fit the field, and the module sees the cut name.
    lstrcpynA(folder.name, name, sizeof folder.name);
    folder.location = static_cast<uint16_t>(location);
    if (!module->create_folder(instance, &folder)) return nullptr;
    // The module had the whole record to write to, so the fields that tie the folder to its slot,
    // location and mailbox are set after its call.
    folder.module_slot = module->slot;
    folder.location = static_cast<uint16_t>(location);
    folder.mailbox = mailbox;
    folder.summaries = nullptr;
    folder.summary_list = list_header{};
    list_node* node = dlist_append(&mailbox->folders, &folder, kFolderId);
    if (!node) return nullptr;
    auto* listed = static_cast<folder_record*>(dlist_element(&mailbox->folders, node));
    // Must run on the listed record: summaries points at summary_list inside the same record, and
    // a pointer set in the local one would dangle after the return.
    prepare_summary_list(listed);
    return listed;
}

folder_record* SERVICE_CALL folder_create(mailbox_record* mailbox, const char* module_name, const char* name) {
    return folder_create_ex(mailbox, module_name, name, 0, 0);
}

// Opens are counted. The first one does the work, later ones only raise the count, and each
// successful open needs its own folder_close.
int32_t SERVICE_CALL folder_open(folder_record* folder, HWND owner, int32_t flags) {
    if (!folder) return 0;
    // Window handles have only 32 significant bits on 64-bit Windows too, so the record's 32-bit
    // field can hold them.
    uint32_t window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner));
    if (folder->open_count > 0) {
        if (flags & FOLDER_OPEN_REFUSE_OPEN) return 0;
        ++folder->open_count;
        // The first window given stays the owner; a later opener's window is taken only while
        // there is none.
        if (!folder->owner_window) folder->owner_window = window;
        return 1;
    }
    // New mail is opened without the module's open_folder, and its list comes from
    // refresh_new_mail instead of list_messages.
    if (is_new_mail_folder(folder)) {
        folder->flags |= FOLDER_OPEN;
        folder->open_count = 1;
        folder->owner_window = window;
        if (!(flags & FOLDER_OPEN_NO_LISTING))
            refresh_new_mail(static_cast<mailbox_record*>(folder->mailbox), -1, 0);
        return 1;
    }
    void* instance = nullptr;
    format_module* module = get_folder_format_module(folder, &instance);
    if (!module || !module->open_folder) return 0;
    // Set before the call so that the module finds the folder marked open, and taken back when the
    // module refuses.
    folder->flags |= FOLDER_OPEN;
    if (!module->open_folder(instance, folder, flags)) {
        folder->flags &= ~FOLDER_OPEN;
        return 0;
    }
    folder->flags |= FOLDER_OPEN;
    folder->open_count = 1;
    folder->owner_window = window;
    if (!(flags & FOLDER_OPEN_NO_LISTING)) list_messages(folder, module, instance);
    return 1;
}

// Closing a folder that is not open succeeds. Only the last close reaches the module: with a count
// of 2 the first call leaves 1 and returns.
int32_t SERVICE_CALL folder_close(folder_record* folder) {
    if (!folder) return 0;
    if (folder->open_count <= 0) return 1;
    if (--folder->open_count > 0) return 1;
    void* instance = nullptr;
    format_module* module = get_folder_format_module(folder, &instance);
    if (is_new_mail_folder(folder)) {
        // The module's answer is not looked at here, so the last close of new mail always
        // succeeds.
        if (module && module->close_folder) module->close_folder(instance, folder);
        release_summaries(folder, 1);
        folder->reserved2[0] = 0;  // its cache is written; the mailbox's close need not write it again
    } else {
        // The module closes the folder while its summaries are still listed; they are released
        // only once it has agreed.
        if (!module || !module->close_folder || !module->close_folder(instance, folder)) {
            folder->open_count = 1;  // still open: the caller may try again
            return 0;
        }
        release_summaries(folder, 0);
    }
    folder->flags &= ~FOLDER_OPEN;
    folder->owner_window = 0;
    // The list has just been emptied, so a walk position into it must not survive.
    folder->walk_node = nullptr;
    return 1;
}

// Refused for new mail and for a folder that is open. Once the module has deleted the folder
// nothing is undone: the remaining steps drop the records, and the result is 1 even without a
// mailbox.
int32_t SERVICE_CALL folder_delete(folder_record* folder) {
    if (!folder || is_new_mail_folder(folder) || folder->open_count > 0 || (folder->flags & FOLDER_OPEN)) return 0;
    void* instance = nullptr;
    format_module* module = get_folder_format_module(folder, &instance);
    if (!module || !module->delete_folder || !module->delete_folder(instance, folder)) return 0;
    if (module->release_folder) module->release_folder(instance, folder);
    auto* mailbox = static_cast<mailbox_record*>(folder->mailbox);
    if (!mailbox) return 1;
    // Done while the record is still listed. After dlist_remove the caller's pointer must not be
    // used again.
    hierarchy_forget_folder(mailbox, folder);
    for (list_node* node = mailbox->folders.first; node; node = node->next)
        if (dlist_element(&mailbox->folders, node) == folder) {
            // The summary nodes hang on the list inside the folder record, so they go before the
            // record does.
            if (folder->summaries) dlist_clear(folder->summaries);
            dlist_remove(&mailbox->folders, node);
            // The node has been removed, so the loop must not go on to read its next pointer.
            break;
        }
    return 1;
}

int32_t SERVICE_CALL folder_rename(folder_record* folder, const char* new_name) {
    if (!folder || !new_name || !*new_name || is_new_mail_folder(folder)) return 0;
    void* instance = nullptr;
    format_module* module = get_folder_format_module(folder, &instance);
    if (!module || !module->rename_folder || !module->rename_folder(instance, folder, new_name)) return 0;
    // Clearing the whole field first leaves no tail of a longer old name behind the terminator.
    memset(folder->name, 0, sizeof folder->name);
    lstrcpynA(folder->name, new_name, sizeof folder->name);
    // Sent after the field is changed, so the owner window finds the new name in the record.
    if (folder->open_count > 0) notify_folder_owner(folder, FOLDER_NOTIFY_RENAMED, folder);
    return 1;
}
