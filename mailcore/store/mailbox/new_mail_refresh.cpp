// Filling a mailbox's new-mail folder from every format module that
// supplies new mail (capability bit 0x02 clear).
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/mailbox/mailbox_manager.h"
#include "mailcore/store/messages/summary_id_index.h"

namespace {

constexpr alloc_id kSummaryId = 2304;

}  // namespace

// The result is 0 on every path, so callers learn the outcome from the folder's counts. Only the
// instances of location 0 are asked for mail.
int32_t SERVICE_CALL refresh_new_mail(mailbox_record* mailbox, int32_t mode, int32_t limit) {
    if (!mailbox || !mailbox->new_mail || !mailbox->locations[0]) return 0;
    lock_mailbox(mailbox);
    folder_record* folder = mailbox->new_mail;
    list_header* list = &folder->summary_list;
    folder->summaries = list;
    // A positive mode skips the rescan when the list is already over the limit: with a limit of
    // 50, 51 entries return at once and 50 are refreshed.
    if (mode > 0 && list->count > limit) {
        unlock_mailbox(mailbox);
        return 0;
    }
    if (list->element_size == 0) dlist_init(list, sizeof(message_summary), LIST_COPY_BLOCK, 0);
    // A message already listed (an earlier refresh) is not listed twice.
    summary_id_index listed;
    for (list_node* node = list->first; node; node = node->next)
        listed.add(static_cast<message_summary*>(dlist_element(list, node))->id, 0);

    format_module_table_record* table = format_module_table();
    for (int slot = 0; slot < FORMAT_SLOT_COUNT; ++slot) {
        format_module* module = table->slots[slot];
        void* instance = mailbox->locations[0]->instances[slot];
        if (!module || (module->capabilities & FORMAT_CAP_NO_NEW_MAIL) || !instance || !module->find_first_message) continue;
        message_summary summary;
        void* search = nullptr;
        // The search goes on while the result is positive. A module without find_next_message
        // supplies one message at most.
        for (int16_t found = module->find_first_message(instance, 0, folder, &summary, &search); found > 0;
             found = module->find_next_message ? module->find_next_message(instance, 0, folder, &summary, search)
                                               : 0) {
            summary.folder = folder;
            // The mark that msgfile_is_new_mail later tests.
            summary.flags2 |= MSG2_IN_NEW_MAIL_FOLDER;
            if (listed.find(summary.id) >= 0) continue;
            // New entries go to the front, so messages found as A, B, C are listed as C, B, A. An
            // empty list has no node to insert before and needs the append.
            list_node* node = list->first ? dlist_insert_before(list, list->first, &summary, kSummaryId)
                                          : dlist_append(list, &summary, kSummaryId);
            if (node) listed.add(static_cast<message_summary*>(dlist_element(list, node))->id, 0);
        }
        // Called even when nothing was found, so that the module can release its search state.
        if (module->end_finding_messages) module->end_finding_messages(instance, &search);
    }
    // Counted afresh from the whole list, because entries from earlier refreshes are part of the
    // totals.
    folder->messages = 0;
    folder->unread = 0;
    for (list_node* node = list->first; node; node = node->next) {
        ++folder->messages;
        if (!(static_cast<message_summary*>(dlist_element(list, node))->flags & MSG_READ)) ++folder->unread;
    }
    folder->reserved2[0] = 1;  // listed: its close writes the new-mail cache
    unlock_mailbox(mailbox);
    return 0;
}
