// Getting one part of a message out of the file, and taking one out of the
// message.
#pragma once

#include <string>
#include <vector>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/messages/msgfile.h"
#include "mailcore/store/parts/message_parts.h"

// The part a node of a part list holds (part lists copy their elements).
inline message_part* node_part(list_node* node) { return node ? static_cast<message_part*>(node->data) : nullptr; }

// The boundary that ends the part, whole: that of the nearest multipart
// before it at a lower level; empty when none. A boundary too long for the
// part record is read again from the message through the handle.
std::string part_end_boundary(msgfile_handle handle, list_node* node);

// Every boundary that can end the part, nearest first: its own multipart's
// and those of the multiparts around that one (a multipart that never
// closes still ends at a boundary of one around it, as the part list and
// every MIME reader take it).
std::vector<std::string> part_end_boundaries(msgfile_handle handle, list_node* node);

enum extract_part_flags : int {
    EXTRACT_WITH_HEADER = 1,     // the message's header (without its Content- lines), then the part's own
    EXTRACT_FIRST_PARAGRAPH = 2, // an undecoded part stops after its first empty line
    EXTRACT_NO_CHARSET = 4,      // 8-bit text bytes stay as they are (no charset table)
};

// Writes the part, its body decoded in its transfer encoding, to the output
// path (binary). With EXTRACT_WITH_HEADER the header lines are copied as
// they stand, each ended by CR LF, and only the body is decoded. 1, or 0
// when the output cannot be created or written (a partial output is
// deleted).
int extract_part_to_file(msgfile_handle handle, list_node* node, const char* output_path, int flags);

enum delete_part_flags : int { DELETE_PART_SILENTLY = 1 };

// Copies the message to the output without the part: in its place a short
// notice (or, silently, nothing; a removed last part turns the separator
// before it into the closing boundary). 1 done, 0 the message or output
// cannot be opened, -1 the part does not start right after a boundary line
// (the output is deleted).
int delete_message_part(const char* message_path, list_node* node, const char* output_path, int flags);
