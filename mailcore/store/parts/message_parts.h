// The MIME structure of a whole message file as one flat list: one
// message_part per part at any depth, in order of appearance, each with its
// place in the file, its sizes and an IMAP-style section number ("1", "2.1";
// multiparts that are the body of a message or the message itself get none).
// Rules, policies, printing, text insertion and content control read it.
#pragma once

#include <cstdint>
#include <string>

#include "common/record_layout.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/messages/msgfile.h"

// Deepest nesting the scan follows; a deeper message ends the scan with 0.
constexpr int kMaxPartLevels = 20;

// Main types, as indices of the built-in vocabulary.
enum part_type : int32_t {
    PART_TEXT = 0,
    PART_MULTIPART = 1,
    PART_MESSAGE = 2,
    PART_APPLICATION = 3,
    PART_IMAGE = 4,
    PART_VIDEO = 5,
    PART_AUDIO = 6,
    PART_UNKNOWN_TYPE = 7,
};
enum part_text_subtype : int32_t { PART_PLAIN = 0, PART_ENRICHED = 1, PART_HTML = 2, PART_RTF = 3 };
enum part_multipart_subtype : int32_t { PART_MIXED = 0, PART_ALTERNATIVE = 1, PART_DIGEST = 2, PART_PARALLEL = 3 };
enum part_message_subtype : int32_t { PART_RFC822 = 0 };
enum part_image_subtype : int32_t { PART_GIF = 0, PART_JPEG = 1 };
enum part_encoding : int32_t {
    PART_7BIT = 0,
    PART_8BIT = 1,
    PART_QUOTED_PRINTABLE = 2,
    PART_BASE64 = 3,
    PART_OTHER_ENCODING = 4,
    PART_BINHEX = 5,
    PART_UUENCODE = 6,
};

#pragma pack(push, 1)
struct message_part {
    int32_t level;          // 0 for the message itself
    int32_t section_depth;  // -1: no section number
    int32_t type;
    int32_t subtype;        // the subtype list's length when unknown
    int32_t encoding;
    int32_t is_inline;      // Content-Disposition: inline
    int32_t sequence;       // 0 the message, then 1, 2, ... by header
    char type_name[30];     // as written
    char subtype_name[30];
    char section[30];
    char description[80];
    char content_id[80];    // bare address form
    char file_name[92];
    char type_param[48];    // TYPE parameter of an application part
    char charset[30];
    char boundary[80];
    uint32_t start;         // file position of the part's header
    uint32_t body_bytes;    // counted with CR LF line ends
    uint32_t header_bytes;  // bytes in the file, empty line included
    uint32_t body_lines;
    uint32_t header_lines;  // physical lines
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(message_part, 548);
ASSERT_RECORD_OFFSET(message_part, section, 88);
ASSERT_RECORD_OFFSET(message_part, start, 528);

// A MULTIPART or a MESSAGE/RFC822 part.
bool is_container_part(const message_part& part);

// Initialises the list (element message_part, copied) and scans the message
// from the handle's current position. 1; 0 when the message nests deeper
// than kMaxPartLevels (the parts found so far stay in the list). Bodies are
// never held in memory: a line of any length costs a fixed buffer.
int parse_message_parts(msgfile_handle handle, list_header* parts);

// The part a list node holds.
inline message_part* part_of(const list_header* parts, list_node* node) {
    return static_cast<message_part*>(dlist_element(parts, node));
}

// One unfolded header line (continuation lines joined, line breaks and CR
// dropped), at most size-1 characters kept. Returns the physical lines
// consumed (0 at the end of the file); *length gets the characters read
// without CR and LF, kept or not.
int read_unfolded_header_line(msgfile_handle handle, char* out, int size, uint32_t* length);

// Fills the part from one header line; lines other than Content-* leave it.
// 1 when the line was a Content-* line, 0 otherwise. The record keeps 79
// characters of a boundary; real mail uses longer ones, so a multipart's
// boundary also goes whole into *full_boundary when it is given.
int parse_part_header_line(const char* line, message_part* part, std::string* full_boundary = nullptr);

// The whole boundary of a multipart of the list: the record's when it was
// kept whole, else read again from the part's header in the message (the
// handle's position is kept). Empty when none.
std::string multipart_boundary(msgfile_handle handle, const message_part& multipart);
