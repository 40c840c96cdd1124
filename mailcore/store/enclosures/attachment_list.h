// The legacy enclosures of a message: files stored beside the folder and
// named in header lines (X-FILE, X-ZFUUE, X-BINHEX, X-FINFO,
// X-ENCLOSURE-INFO), and uuencoded or BinHex files inside the body. Copying,
// moving and deleting messages carry or remove them through this list.
#pragma once

#include <cstdint>

#include "common/record_layout.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/formats/format_module.h"
#include "mailcore/store/messages/msgfile.h"

// Entry flags.
enum attachment_flag : uint32_t {
    ATTACH_EXTRACTED_FILE = 0x01,
    ATTACH_UUENCODED = 0x02,
    ATTACH_BINHEX = 0x800000,
    ATTACH_BODY_UUENCODE = 0x8000002,
    ATTACH_BODY_BINHEX = 0x8800000,
};

enum attachment_system : uint8_t { ATTACH_SYSTEM_MAC = 1, ATTACH_SYSTEM_DOS = 2 };

#pragma pack(push, 1)
struct attachment_entry {
    char path[256];
    char name[260];
    uint32_t code2;
    uint32_t code1;
    int16_t number;
    uint32_t flags;
    uint8_t zero1[2];
    uint8_t system;
    char last_field[32];
    int32_t position;
    uint8_t zero2[65];
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(attachment_entry, 634);
ASSERT_RECORD_OFFSET(attachment_entry, code2, 516);
ASSERT_RECORD_OFFSET(attachment_entry, number, 524);
ASSERT_RECORD_OFFSET(attachment_entry, flags, 526);
ASSERT_RECORD_OFFSET(attachment_entry, system, 532);
ASSERT_RECORD_OFFSET(attachment_entry, last_field, 533);
ASSERT_RECORD_OFFSET(attachment_entry, position, 565);

// Sets a list up for attachment entries (element size 634, copy mode 1).
void init_attachment_list(list_header* list);

// Number of entries, -1 when the message cannot be opened or is in the
// legacy format. The enclosure directory is the folder's directory.
int list_message_attachments(message_summary* summary, list_header* list);
// The same for a message file; the directory is the file's own.
int list_file_attachments(const char* message_path, list_header* list);
// Entries added by the body scan from the handle's current position.
int scan_legacy_attachments(msgfile_handle handle, list_header* list);

// Fields of an X-FINFO or X-ENCLOSURE-INFO value into the entry; 1 when at
// least the system and the name were there.
int parse_enclosure_info(const char* value, attachment_entry* entry);
