// Deleting a message from its folder: its enclosure files and annotation
// file on request, a kept copy in "Deleted Messages" for mailboxes that ask
// for one, then the module's delete and the folder's counters and list.
#include <windows.h>

#include <cstring>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/enclosures/attachment_list.h"
#include "mailcore/store/folders/folder_operations.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/hierarchy/folder_hierarchy.h"

namespace {

// "A" + the id without its first character, extension .ZFN, in the mailbox
// directory.
void delete_annotation_file(message_summary* summary, mailbox_record* mailbox) {
    if (!mailbox) return;
    char id[sizeof summary->id + 1];
    memcpy(id, summary->id, sizeof summary->id);
    id[sizeof summary->id] = '\0';
    if (!id[0] || strpbrk(id, "\\/:")) return;
    char name[sizeof id + 8] = "A";
    lstrcpynA(name + 1, id + 1, sizeof name - 5);
    if (char* dot = strrchr(name, '.')) *dot = '\0';
    lstrcatA(name, ".ZFN");
    char path[MAX_PATH];
    if (join_path(path, sizeof path, mailbox->directory, name)) DeleteFileA(path);
}

// The copy kept before a delete; false when it cannot be made, and then the
// message stays.
bool keep_deleted_copy(message_summary* summary, mailbox_record* mailbox) {
    folder_record* kept = find_folder_by_name(mailbox, kDeletedMessagesFolder);
    if (!kept) {
        kept = folder_create(mailbox, nullptr, kDeletedMessagesFolder);
        if (!kept) return false;
        hierarchy_place_folder(mailbox, ROLE_DELETED_MESSAGES, kept);
    }
    if (kept == summary->folder) return true;  // deleting from the kept copies themselves
    return folder_copy_message(summary, kept) != COPY_FAILED;
}

bool same_message(const message_summary* listed, const message_summary* summary) {
    char a[sizeof summary->file_name + 1], b[sizeof summary->file_name + 1];
    memcpy(a, listed->file_name, sizeof listed->file_name);
    memcpy(b, summary->file_name, sizeof summary->file_name);
    a[sizeof summary->file_name] = b[sizeof summary->file_name] = '\0';
    return lstrcmpiA(a, b) == 0;
}

// The node of the deleted message in the folder's list. Callers that walk
// a folder delete at or next to their walk position, so that is looked at
// first; the whole list only when the message is elsewhere.
list_node* find_listed(list_header* list, list_node* hint, const message_summary* summary) {
    for (list_node* candidate : {hint, hint ? hint->prev : nullptr, list->first})
        if (candidate) {
            auto* listed = static_cast<message_summary*>(dlist_element(list, candidate));
            if (listed == summary || same_message(listed, summary)) return candidate;
        }
    for (list_node* node = list->first; node; node = node->next) {
        auto* listed = static_cast<message_summary*>(dlist_element(list, node));
        if (listed == summary || same_message(listed, summary)) return node;
    }
    return nullptr;
}

}  // namespace

int32_t SERVICE_CALL folder_delete_message(message_summary* summary, int32_t flags) {
    if (!summary || !summary->folder) return 0;
    folder_record* folder = summary->folder;
    folder_record* counted = counted_folder(folder);
    list_node* hint = counted->walk_node ? counted->walk_node : folder->walk_node;
    counted->walk_node = nullptr;
    folder->walk_node = nullptr;
    void* instance = nullptr;
    format_module* module = get_folder_format_module(folder, &instance);
    if ((summary->flags & MSG_PROTECTED) || !module || !module->delete_message) return 0;
    auto* mailbox = static_cast<mailbox_record*>(folder->mailbox);

    if (mailbox && (mailbox->flags & MAILBOX_EXCLUSIVE) && !(flags & DELETE_MESSAGE_KEEP_NO_COPY) &&
        !keep_deleted_copy(summary, mailbox))
        return 0;
    // The files go only once the message is sure to go.
    bool had_files = (flags & DELETE_MESSAGE_ATTACHMENT_FILES) && (summary->flags & MSG_FILE_ENCLOSURE);
    list_header files;
    init_attachment_list(&files);
    if (had_files) list_message_attachments(summary, &files);
    bool annotated = (summary->flags & MSG_HAS_ANNOTATION) && !(flags & DELETE_MESSAGE_KEEP_ANNOTATION);
    message_summary gone = *summary;

    if (!module->delete_message(instance, folder, summary)) {
        dlist_clear(&files);
        return 0;
    }
    for (list_node* node = files.first; node; node = node->next) {
        auto* entry = static_cast<attachment_entry*>(dlist_element(&files, node));
        if (entry && (entry->flags & ATTACH_EXTRACTED_FILE) && entry->path[0]) DeleteFileA(entry->path);
    }
    dlist_clear(&files);
    if (annotated) delete_annotation_file(&gone, mailbox);

    if (counted->messages > 0) --counted->messages;
    if (!(gone.flags & MSG_READ) && counted->unread > 0) --counted->unread;
    notify_folder_owner(folder, FOLDER_NOTIFY_MESSAGE_DELETED, summary);

    list_header* list = folder->summaries;
    if (list && list->element_size == sizeof(message_summary)) {
        if (list_node* node = find_listed(list, hint, &gone)) {
            list_node* next = node->next ? node->next : node->prev;
            // Without renumbering, so deleting every message of a long folder
            // stays linear; nothing reads these ordinals.
            dlist_remove_unnumbered(list, node);
            folder->walk_node = next;
            if (folder->flags & FOLDER_ON_NEW_MAIL) counted->walk_node = next;
        }
    }
    return 1;
}
