// The attachment list of a message: one display entry per MIME part (name,
// type label, estimated decoded size), the choice of the message's main
// text part, and saving one part to a file. The caller owns a
// message_parts context (zeroed to start) and an entry list.
#pragma once

#include <cstdint>

#include "common/record_layout.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/parts/message_parts.h"

enum attachment_entry_flags : uint32_t { ENTRY_CONTAINER = 4, ENTRY_PART = 8 };
enum attachment_entry_kind : uint16_t { ENTRY_KIND_PART = 1, ENTRY_KIND_CONTAINER = 2 };
// List-node flags of entries the list control shows as expandable and
// expanded.
constexpr uint16_t kExpandedNodeFlags = 0x18;

#pragma pack(push, 1)
struct attachment_entry {
    uint32_t flags;
    char display_name[128];  // the file name, "-" when none
    char type_label[128];
    uint32_t estimated_size;  // decoded bytes, estimated from the body size
    char description[128];
    int32_t type;
    int32_t subtype;
    uint16_t level;  // 0 in a flat list
    uint16_t kind;
    message_part* part;
    list_node* part_node;
    uint32_t reserved;
};

struct message_parts {
    char message_path[128];
    msgfile_handle handle;  // kept open between calls; 0 = none
    uint32_t flags;         // 1 = the part list is owned
    list_header* parts;
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(attachment_entry, 416);
ASSERT_RECORD_SIZE(message_parts, 140);

enum message_parts_flags : uint32_t { MESSAGE_PARTS_OWNED = 1 };

// One entry per part; multiparts give container entries unless flat. 1.
int build_attachment_list(list_header* parts, list_header* entries, int flat);
// Builds the entry list of a MIME message once per context (nothing to do
// when the context already holds this path). 1, 0 when it cannot be read.
int open_message_parts(const char* message_path, message_parts* context, list_header* entries);
// Empties the entry list, closes a kept handle, frees an owned part list and
// zeroes the context. Either may be null. 1.
int close_message_parts(message_parts* context, list_header* entries);
// The entry's part into a file (extract_part_to_file flags). 1/0.
int save_attachment_entry(message_parts* context, const attachment_entry* entry, const char* output_path, int flags);
int keep_message_open(message_parts* context);
int release_message_file(message_parts* context);
// The entry of the message's main text: in a multipart/alternative its
// plainest text form; null when none (or a digest).
attachment_entry* find_main_text_part(const char* message_path, message_parts* context, list_header* entries);
// "TYPE/SUBTYPE" of the entry ("UNKNOWN" for a missing name), or
// "APPLICATION/OCTET-STREAM" for an entry without a part. 1.
int attachment_content_type(const attachment_entry* entry, char* out, int size);
// The built-in label of a part's type ("Plain text", "GIF image", ...);
// empty when there is none.
const char* part_type_label(const message_part& part);
