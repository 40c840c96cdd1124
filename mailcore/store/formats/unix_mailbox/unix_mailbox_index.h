// The index of a Unix mailbox (.ZFG beside the .MBX): a 128-byte header and
// one 192-byte summary per message in mailbox order, and its rebuild from
// the separator lines of the mailbox when another program changed it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/record_layout.h"
#include "mailcore/store/formats/format_module.h"

constexpr long kMbxHeaderSize = 128;
constexpr long kMbxRecordSize = 192;

#pragma pack(push, 1)
struct mbx_index_header {
    char name[50];
    uint8_t zero1[6];
    uint16_t unread;  // counted at each rebuild
    char id[24];
    uint32_t deleted_bytes;
    uint32_t deleted_messages;
    uint32_t mailbox_size;  // of the .MBX when the index was last brought up to date
    uint8_t zero2[34];
};

// A summary as the index stores it: the 32-bit form on every target, the
// folder pointer zero.
struct mbx_stored_summary {
    uint8_t head[176];
    uint32_t folder;
    uint32_t reserved;
    uint32_t record_number;
    uint32_t offset;  // of the message's separator line
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(mbx_index_header, 128);
ASSERT_RECORD_OFFSET(mbx_index_header, unread, 56);
ASSERT_RECORD_OFFSET(mbx_index_header, id, 58);
ASSERT_RECORD_OFFSET(mbx_index_header, deleted_bytes, 82);
ASSERT_RECORD_OFFSET(mbx_index_header, mailbox_size, 90);
static_assert(sizeof(mbx_stored_summary) == 192, "an index record is 192 bytes on every target");

void mbx_store_summary(const message_summary* summary, mbx_stored_summary* out);
void mbx_load_summary(const mbx_stored_summary* stored, folder_record* folder, message_summary* out);

bool mbx_read_header(FILE* index, mbx_index_header* header);
bool mbx_write_header(FILE* index, const mbx_index_header* header);

// Size of a file, -1 when it cannot be read.
long long mbx_file_size(const char* path);

// Rebuilds the index from the mailbox: one record per separator line ("From "
// at a line start), the header's unread count and mailbox size brought up to
// date (name, id and deletion totals kept; the deletion marks are not, so a
// message marked deleted is listed again). The folder, when given, gets its
// counts. 1/0.
int mbx_rebuild_index(const char* mailbox_path, const char* index_path, folder_record* folder);
