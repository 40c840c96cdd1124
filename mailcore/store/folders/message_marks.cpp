// Storing a message's flags and summary fields through its module, and the
// read mark with the folder's unread count.
#include "mailcore/store/folders/folder_operations.h"
#include "mailcore/store/formats/format_table.h"

namespace {

// Shared path to the module's update entry. A missing module or entry gives 0, and any nonzero
// module result becomes 1.
int32_t update(message_summary* summary, int options) {
    if (!summary) return 0;
    void* instance = nullptr;
    format_module* module = get_folder_format_module(summary->folder, &instance);
    if (!module || !module->update_message) return 0;
    return module->update_message(options, instance, summary->folder, summary) ? 1 : 0;
}

}  // namespace

int32_t SERVICE_CALL folder_update_message_flags(message_summary* summary) { return update(summary, 0); }

// Differs from the flags-only update just in the option bit handed to the module.
int32_t SERVICE_CALL folder_update_message_summary(message_summary* summary) { return update(summary, 0x01); }

int32_t SERVICE_CALL folder_set_message_read(message_summary* summary, int32_t read) {
    if (!summary) return 0;
    bool is_read = (summary->flags & MSG_READ) != 0;
    // An unchanged mark succeeds without a store, which also keeps the message from being counted
    // twice.
    if (is_read == (read != 0)) return 1;
    uint32_t before = summary->flags;
    if (read)
        summary->flags |= MSG_READ;
    else
        summary->flags &= ~MSG_READ;
    if (!folder_update_message_flags(summary)) {
        summary->flags = before;  // the file still says otherwise
        return 0;
    }
    // The count moves only after the module has stored the flag. With 3 unread, marking one read
    // gives 2 and unmarking it gives 3 again; a count already at 0 stays there on reading.
    if (folder_record* counted = counted_folder(summary->folder)) {
        if (read && counted->unread > 0) --counted->unread;
        if (!read) ++counted->unread;
    }
    return 1;
}

// Passes 0 as the closing argument, and reports 0 when the module has no release entry.
int32_t SERVICE_CALL folder_release_message(message_summary* summary) {
    if (!summary) return 0;
    void* instance = nullptr;
    format_module* module = get_folder_format_module(summary->folder, &instance);
    if (!module || !module->release_message) return 0;
    return module->release_message(instance, summary->folder, summary, 0) ? 1 : 0;
}
