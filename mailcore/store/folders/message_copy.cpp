// Copying and moving a message between folders of any two formats: the
// bytes go through the two modules' read and write entries, and a message's
// extracted enclosure files go along to the destination's directory.
#include <windows.h>

#include <cstring>
#include <memory>

#include "mailcore/engine/files/file_copy.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/enclosures/attachment_list.h"
#include "mailcore/store/folders/folder_operations.h"
#include "mailcore/store/folders/message_digest.h"
#include "mailcore/store/formats/format_table.h"

namespace {

constexpr int kTransferSize = 16384;
constexpr alloc_id kBufferId = 2100;
constexpr alloc_id kAddedSummaryId = 2101;

struct block_deleter {
    void operator()(char* block) const { tracked_free(block); }
};

// The digest of a message as its module reads it; false when it cannot be
// opened or read.
bool read_digest(format_module* module, void* instance, folder_record* folder, message_summary* summary,
                 char* buffer, message_digest* digest) {
    int handle = module->open_message(instance, folder, summary, -1, 0);
    if (handle == -1 || handle == 0) return false;
    bool ok = true;
    for (int got; (got = module->read(handle, buffer, kTransferSize)) != 0;) {
        if (got < 0) {
            ok = false;
            break;
        }
        digest->add(buffer, static_cast<size_t>(got));
    }
    module->close_message(handle);
    digest->finish();
    return ok;
}

// Reads the source message and writes it whole into a new message of the
// destination. The copy's summary is completed by the destination's close.
// With verify, the copy is read back before this returns true: a copy whose
// text differs from what was read from the source (a format that cannot hold
// some byte of it, a disk that lost its tail) is marked deleted again and the
// copy fails, so a move never deletes a source that has no whole copy.
bool copy_bytes(message_summary* summary, format_module* from, void* from_instance, folder_record* destination,
                format_module* to, void* to_instance, message_summary* copy, bool verify) {
    if (!from->open_message || !from->read || !from->close_message || !to->open_message || !to->write ||
        !to->close_message || (verify && (!to->read || !to->delete_message)))
        return false;
    std::unique_ptr<char, block_deleter> buffer(static_cast<char*>(tracked_malloc(kTransferSize, kBufferId)));
    if (!buffer) return false;
    int source = from->open_message(from_instance, summary->folder, summary, -1, 0);
    if (source == -1 || source == 0) return false;
    int target = to->open_message(to_instance, destination, copy, -1, OPEN_MESSAGE_APPEND);
    if (target == -1 || target == 0) {
        from->close_message(source);
        return false;
    }
    bool ok = true;
    message_digest sent;
    for (;;) {
        int got = from->read(source, buffer.get(), kTransferSize);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        if (verify) sent.add(buffer.get(), static_cast<size_t>(got));
        if (to->write(target, buffer.get(), got) != got) {
            ok = false;
            break;
        }
    }
    from->close_message(source);
    // A failed copy is still closed: the built-in formats keep nothing of
    // an append whose close is not reached with success.
    if (!to->close_message(target)) ok = false;
    if (!ok || !verify) return ok;
    sent.finish();
    message_digest stored;
    if (read_digest(to, to_instance, destination, copy, buffer.get(), &stored) && stored == sent) return true;
    to->delete_message(to_instance, destination, copy);
    return false;
}

// The folder's location directory, as its module reports it.
bool folder_directory(folder_record* folder, char* out, int size) {
    out[0] = '\0';
    folder_get_property(folder, FMCTL_LOCATION_DIRECTORY, size, out);
    return out[0] != '\0';
}

// Copies the message's extracted enclosure files into the destination's
// directory. 1 when at least one file now lies there; *shared is set when a
// file already was the destination's own (both folders in one directory).
int carry_attachment_files(message_summary* summary, folder_record* destination, bool* shared) {
    char from_dir[MAX_PATH], to_dir[MAX_PATH];
    if (!folder_directory(summary->folder, from_dir, sizeof from_dir) ||
        !folder_directory(destination, to_dir, sizeof to_dir))
        return 0;
    list_header list;
    init_attachment_list(&list);
    int carried = 0;
    if (list_message_attachments(summary, &list) > 0) {
        for (list_node* node = list.first; node; node = node->next) {
            auto* entry = static_cast<attachment_entry*>(dlist_element(&list, node));
            if (!entry || !(entry->flags & ATTACH_EXTRACTED_FILE) || !entry->path[0]) continue;
            const char* name = strrchr(entry->path, '\\');
            name = name ? name + 1 : entry->path;
            char target[MAX_PATH];
            if (!join_path(target, sizeof target, to_dir, name)) continue;
            if (same_file(entry->path, target) || lstrcmpiA(entry->path, target) == 0) {
                *shared = true;
                carried = 1;
                continue;
            }
            if (copy_file(target, entry->path)) carried = 1;
        }
    }
    dlist_clear(&list);
    return carried;
}

int32_t copy_opened(message_summary* summary, folder_record* destination, format_module* from, void* from_instance,
                    format_module* to, void* to_instance, bool was_open, bool* shared_files, bool verify);

int32_t copy_message(message_summary* summary, folder_record* destination, bool* shared_files, bool verify) {
    if (shared_files) *shared_files = false;
    if (!summary || !destination) return COPY_FAILED;
    void* from_instance = nullptr;
    void* to_instance = nullptr;
    format_module* from = get_folder_format_module(summary->folder, &from_instance);
    format_module* to = get_folder_format_module(destination, &to_instance);
    if (!from || !to) return COPY_FAILED;
    bool was_open = destination->open_count > 0;
    if (!folder_open(destination, nullptr, FOLDER_OPEN_NO_LISTING | 0x01)) return COPY_FAILED;
    // A message of a closed folder is read with the folder opened for it
    // (new mail and single files need no opening).
    folder_record* source = summary->folder;
    auto* source_box = source ? static_cast<mailbox_record*>(source->mailbox) : nullptr;
    bool source_opened = source && source != destination && source->open_count == 0 &&
                         source->module_slot != FORMAT_SLOT_SINGLE_FILE &&
                         !(source_box && source_box->new_mail == source) &&
                         folder_open(source, nullptr, FOLDER_OPEN_NO_LISTING | 0x01);
    int32_t result =
        copy_opened(summary, destination, from, from_instance, to, to_instance, was_open, shared_files, verify);
    if (source_opened) folder_close(source);
    folder_close(destination);
    return result;
}

int32_t copy_opened(message_summary* summary, folder_record* destination, format_module* from, void* from_instance,
                    format_module* to, void* to_instance, bool was_open, bool* shared_files, bool verify) {
    if (from == to && from->copy_message &&
        from->copy_message(from_instance, summary->folder, summary, destination))
        return COPY_DONE;
    message_summary copy = *summary;
    copy.flags2 &= ~(MSG2_IN_NEW_MAIL_FOLDER | MSG2_MODULE_MARK);
    copy.folder = destination;
    copy.reserved2 = 0;
    copy.record_number = 0;  // the destination's close gives its own place
    copy.master_offset = 0;
    if (!copy_bytes(summary, from, from_instance, destination, to, to_instance, &copy, verify)) return COPY_FAILED;
    int32_t result = COPY_DONE;
    bool shared = false;
    if ((summary->flags & MSG_FILE_ENCLOSURE) && carry_attachment_files(summary, destination, &shared))
        result = COPY_WITH_ATTACHMENT_FILES;
    if (shared_files) *shared_files = shared;

    folder_record* counted = counted_folder(destination);
    ++counted->messages;
    if (!(copy.flags & MSG_READ)) ++counted->unread;
    if (was_open && destination->summaries && destination->summaries->element_size == sizeof(message_summary)) {
        if (list_node* node = dlist_append(destination->summaries, &copy, kAddedSummaryId))
            notify_folder_owner(destination, FOLDER_NOTIFY_MESSAGE_ADDED,
                                dlist_element(destination->summaries, node));
    }
    return result;
}

}  // namespace

int32_t SERVICE_CALL folder_copy_message(message_summary* summary, folder_record* destination) {
    return copy_message(summary, destination, nullptr, false);
}

int32_t SERVICE_CALL folder_move_message(message_summary* summary, folder_record* destination) {
    if (!summary || !destination) return 0;
    auto* mailbox = static_cast<mailbox_record*>(destination->mailbox);
    if ((mailbox && mailbox->new_mail == destination) || (summary->flags & MSG_PROTECTED)) return 0;
    bool shared = false;
    // The source goes only after its copy has been read back whole.
    int32_t copied = copy_message(summary, destination, &shared, true);
    if (copied == COPY_FAILED) return 0;
    int32_t flags = DELETE_MESSAGE_KEEP_NO_COPY | DELETE_MESSAGE_KEEP_ANNOTATION;
    // The source's enclosure files go only when the copy has files of its
    // own: where both folders share a directory, they are the copy's files.
    if (copied == COPY_WITH_ATTACHMENT_FILES && !shared) flags |= DELETE_MESSAGE_ATTACHMENT_FILES;
    return folder_delete_message(summary, flags) ? 1 : 0;
}
