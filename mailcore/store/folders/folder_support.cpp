/*
 * Leads a folder attached to new mail to the record that holds its counters and owner window, and
 * sends notifications by that route.
 */
#include "mailcore/store/folders/folder_operations.h"

folder_record* counted_folder(folder_record* folder) {
    if (!folder) return nullptr;
    if (folder->flags & FOLDER_ON_NEW_MAIL) {
        auto* mailbox = static_cast<mailbox_record*>(folder->mailbox);
        // Without a mailbox or new-mail folder the folder stands for itself, so only a null folder
        // gives null.
        if (mailbox && mailbox->new_mail) return mailbox->new_mail;
    }
    return folder;
}

void notify_folder_owner(folder_record* folder, unsigned code, const void* argument) {
    folder_record* counted = counted_folder(folder);
    if (!counted || !counted->owner_window) return;
    HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(counted->owner_window));
    // Sent, not posted: the argument is a record the caller changes or frees
    // right after.
    SendMessageA(owner, code, 0, reinterpret_cast<LPARAM>(argument));
}

void prepare_summary_list(folder_record* folder) {
    // A matching element size marks a list already set up, so a repeated call keeps its summaries.
    if (folder->summary_list.element_size != sizeof(message_summary))
        dlist_init(&folder->summary_list, sizeof(message_summary), LIST_COPY_BLOCK, 0);
    folder->summaries = &folder->summary_list;
}
