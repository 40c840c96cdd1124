// What the new-mail module's files share: the instance layout, the search
// record of a message listing and the path of a message file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/record_layout.h"
#include "mailcore/engine/scan/dir_scan.h"
#include "mailcore/store/formats/format_module.h"
#include "mailcore/store/messages/summary_id_index.h"

constexpr uint32_t NEW_MAIL_ADDED_LOCATION = 0x01;

#pragma pack(push, 1)
struct new_mail_instance {
    format_module_host host;
    char directory[256];
    uint32_t flags;
    uint16_t location;
    uint8_t disk_full;
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(new_mail_instance, 291);

struct new_mail_search {
    dir_scan_record scan{};
    bool scanning = false;
    // Refresh mode: the ids already in the folder's list.
    summary_id_index listed;
    // Normal mode: the summaries of newmail.cac, indexed by id.
    std::vector<message_summary> cached;
    summary_id_index cached_index;
};

// directory + name; false when it does not fit.
bool new_mail_path(const new_mail_instance* instance, const char* name, char* out, size_t size);

// The summary's id as a terminated text.
void summary_id_text(const message_summary* summary, char* out, size_t size);

// Listing, counting and rescanning (new_mail_listing.cpp).
int16_t fpln_find_first_message(void* instance, int refresh, folder_record* folder, message_summary* out,
                                void** search);
int16_t fpln_find_next_message(void* instance, int refresh, folder_record* folder, message_summary* out,
                               void* search);
int fpln_recount(new_mail_instance* instance, folder_record* folder);
int fpln_rescan(new_mail_instance* instance, folder_record* folder);

// Messages (new_mail_messages.cpp).
int fpln_seek(int message, int32_t position);
int32_t fpln_tell(int message);
int16_t fpln_delete_message(void* instance, folder_record* folder, message_summary* summary);

// Rewriting the store's own header lines (new_mail_update.cpp).
int16_t fpln_update_message(int options, void* instance, folder_record* folder, message_summary* summary);
