// The MIME header of a message file as one fixed record, with one level of
// multipart children. Loaded protocol modules and daemons receive the record
// by pointer, so its layout is fixed to the byte on the 32-bit target.
#pragma once

#include <cstdint>

#include "common/record_layout.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/formats/format_module.h"
#include "mailcore/store/messages/msgfile.h"

// Positions in the resource vocabularies the parser relies on.
enum mime_main_type : int32_t { MIME_TEXT = 0, MIME_MULTIPART = 1, MIME_MESSAGE = 2, MIME_APPLICATION = 3 };
constexpr int32_t MIME_MULTIPART_DIGEST = 2;
constexpr int32_t MIME_MESSAGE_RFC822 = 0;
constexpr int32_t MIME_APPLICATION_BINHEX = 3;
enum mime_encoding : int32_t {
    MIME_ENC_8BIT = 1,
    MIME_ENC_QUOTED_PRINTABLE = 2,
    MIME_ENC_BASE64 = 3,
    MIME_ENC_BINHEX = 5,
    MIME_ENC_UUENCODE = 6,
};

#pragma pack(push, 1)
// Boundary or charset, the children and the application TYPE parameter;
// a message/rfc822 child holds the embedded message's summary in their place.
struct mime_part_params {
    char boundary[71];  // BOUNDARY (multipart) or CHARSET (text)
    list_header children;
    uint8_t gap;
    char type_param[20];
    uint8_t reserved[76];
};

struct mime_header_record {
    int32_t type;
    int32_t subtype;
    int32_t encoding;
    int32_t is_inline;
    char type_name[20];
    char subtype_name[20];
    char description[48];
    char encryption[16];
    uint32_t encryption_flags;
    int32_t ordinal;
    char file_name[96];
    union {
        mime_part_params params;
        message_summary embedded;
    };
};
#pragma pack(pop)

ASSERT_RECORD_SIZE(mime_part_params, 192);
ASSERT_RECORD_SIZE(mime_header_record, 416);
ASSERT_RECORD_OFFSET(mime_header_record, type_name, 16);
ASSERT_RECORD_OFFSET(mime_header_record, subtype_name, 36);
ASSERT_RECORD_OFFSET(mime_header_record, description, 56);
ASSERT_RECORD_OFFSET(mime_header_record, encryption, 104);
ASSERT_RECORD_OFFSET(mime_header_record, encryption_flags, 120);
ASSERT_RECORD_OFFSET(mime_header_record, ordinal, 124);
ASSERT_RECORD_OFFSET(mime_header_record, file_name, 128);
ASSERT_RECORD_OFFSET(mime_header_record, params, 224);
static_assert(!VANTORA_TARGET_32 || offsetof(mime_header_record, params) + offsetof(mime_part_params, children) == 295,
              "children at byte 295");
static_assert(!VANTORA_TARGET_32 || offsetof(mime_header_record, params) + offsetof(mime_part_params, type_param) == 320,
              "TYPE parameter at byte 320");

// Rewinds the handle and parses the top-level header (and the children of a
// top-level multipart). 1, or 0 when a work buffer cannot be allocated.
int mime_parse_header(msgfile_handle handle, mime_header_record* out);

// Frees a multipart record's children, recursively; the record is the
// caller's.
void mime_free_tree(mime_header_record* record);

// Decodes a single-part message into a text file (with its header when
// header_flag is set). An empty path becomes a new ".TMP" name in the
// temporary directory, written back into path (MAX_PATH bytes). 1/0.
int decode_message_to_file(msgfile_handle handle, char* path, int header_flag);

// Index of the name in a vocabulary (case-insensitive); the list's length
// when it is not there. Item 13 main types, 14 + type subtypes, 21 encodings.
int32_t mime_vocabulary_index(int item, const char* name);
