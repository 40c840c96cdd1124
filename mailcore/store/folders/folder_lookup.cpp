// Finding the folders of a mailbox.
#include <windows.h>

#include <cstring>

#include "mailcore/store/folders/folder_operations.h"

namespace {

folder_record* folder_of(mailbox_record* mailbox, list_node* node) {
    return static_cast<folder_record*>(dlist_element(&mailbox->folders, node));
}

// The folder text fields are fixed arrays a module filled; never read past
// them.
bool field_equals(const char* field, size_t size, const char* text) {
    // A field may fill its array with no terminator, so strnlen limits the read and the copy adds
    // the one lstrcmpiA needs. Up to 63 characters can match; longer content counts as unequal.
    char copy[64];
    size_t length = strnlen(field, size);
    if (length >= sizeof copy) return false;
    memcpy(copy, field, length);
    copy[length] = '\0';
    return lstrcmpiA(copy, text) == 0;
}

}  // namespace

// The first match in list order wins. name_out is written only on a match and receives at most
// size - 1 characters.
folder_record* SERVICE_CALL find_folder_by_id(mailbox_record* mailbox, const char* id, char* name_out,
                                              int32_t size) {
    if (!mailbox || !id) return nullptr;
    for (list_node* node = mailbox->folders.first; node; node = node->next) {
        folder_record* folder = folder_of(mailbox, node);
        if (!field_equals(folder->id, sizeof folder->id, id)) continue;
        if (name_out && size > 0) lstrcpynA(name_out, folder->name, size);
        return folder;
    }
    return nullptr;
}

// The comparison ignores case; of two folders with equal names the one listed first is returned.
folder_record* SERVICE_CALL find_folder_by_name(mailbox_record* mailbox, const char* name) {
    if (!mailbox || !name) return nullptr;
    for (list_node* node = mailbox->folders.first; node; node = node->next) {
        folder_record* folder = folder_of(mailbox, node);
        if (field_equals(folder->name, sizeof folder->name, name)) return folder;
    }
    return nullptr;
}

// Each call looks for the last folder again from the start of the list, so no list node is held
// between calls.
folder_record* SERVICE_CALL next_folder(mailbox_record* mailbox, void** iterator, int32_t flags, int32_t location) {
    if (!mailbox || !iterator) return nullptr;
    list_node* node = mailbox->folders.first;
    if (*iterator) {
        // The iterator is the folder handed out last; carry on after it.
        for (; node && folder_of(mailbox, node) != *iterator; node = node->next) {
        }
        // If the last folder is no longer listed, node is null and the walk ends here. A caller
        // that deletes folders while walking must therefore fetch the next one first.
        node = node ? node->next : nullptr;
    }
    for (; node; node = node->next) {
        folder_record* folder = folder_of(mailbox, node);
        if (location != -1 && folder->location != location) continue;
        if ((flags & NEXT_FOLDER_OPEN_ONLY) && !(folder->flags & FOLDER_OPEN)) continue;
        *iterator = folder;
        return folder;
    }
    *iterator = nullptr;
    return nullptr;
}

// A folder attached to new mail reports the new-mail folder's owner window, the same one
// notify_folder_owner sends to.
HWND SERVICE_CALL folder_get_owner_window(folder_record* folder) {
    folder_record* counted = counted_folder(folder);
    return counted ? reinterpret_cast<HWND>(static_cast<uintptr_t>(counted->owner_window)) : nullptr;
}
