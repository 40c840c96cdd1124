/*
 * Parses a message's Content- header lines into a fixed record and, for a top-level multipart,
 * reads one such record per part into a child list. parse_part scans a header and calls
 * read_children, which finds the boundary lines and calls parse_part again for each part. All
 * levels share the handle's position and two line buffers, so each step must leave the handle
 * where the next one starts reading. The main type decides which union member and which parameters
 * are valid, and a caller releases the children with mime_free_tree.
 */
#include "mailcore/store/mime/mime_header.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/mime/boundary.h"
#include "mailcore/store/mime/encoded_words.h"
#include "mailcore/store/mime/header_parameters.h"

namespace {

constexpr alloc_id kChildId = 2610;
// Size of both work buffers. Decoding is limited to the length of its source line, so its result
// fits as well.
constexpr int kLineSize = 512;
constexpr int kMainTypeItem = 13;
constexpr int kSubtypeItem = 14;
constexpr int kEncodingItem = 21;
constexpr int kKnownMainTypes = 7;  // items 14..20 hold their subtypes

// Cuts the text to size - 1 characters and terminates it.
void copy_field(char* out, size_t size, const std::string& text) { lstrcpynA(out, text.c_str(), static_cast<int>(size)); }

// False when the value ends the header scan.
// The boundary goes whole into *boundary: the record keeps 70 characters,
// and real mail uses longer ones.
bool parse_content_type(const std::string& value, mime_header_record* record, std::string* boundary) {
    size_t position = 0;
    std::string type = mime_next_token(value, position, " =/;\t");
    std::string subtype = mime_next_token(value, position, " =/;\t");
    if (type.empty() || subtype.empty()) return false;
    copy_field(record->type_name, sizeof record->type_name, type);
    copy_field(record->subtype_name, sizeof record->subtype_name, subtype);
    record->type = mime_vocabulary_index(kMainTypeItem, type.c_str());
    // An unknown main type has the list's length as its index, 7 with the built-in words. Without
    // the test, 14 + 7 = 21 would look the subtype up among the encodings.
    record->subtype = record->type < kKnownMainTypes ? mime_vocabulary_index(kSubtypeItem + record->type, subtype.c_str()) : 0;
    // BinHex arrives as a content type but is handled as an encoding. The subtype moves from 3 to
    // 4, which is also what the built-in list gives for an unknown application subtype.
    if (record->type == MIME_APPLICATION && record->subtype == MIME_APPLICATION_BINHEX) {
        record->encoding = MIME_ENC_BINHEX;
        record->subtype = 4;
    }
    // Runs after the type is set, because the type decides which parameters count. BOUNDARY and
    // CHARSET share one field of the record, and the charset is cut to 19 characters.
    for_each_mime_parameter(value, [&](const std::string& name, const std::string& text) {
        if (lstrcmpiA(name.c_str(), "NAME") == 0)
            copy_field(record->file_name, sizeof record->file_name, text);
        else if (record->type == MIME_MULTIPART && lstrcmpiA(name.c_str(), "BOUNDARY") == 0) {
            copy_field(record->params.boundary, sizeof record->params.boundary, text);
            *boundary = text;
        }
        else if (record->type == MIME_TEXT && lstrcmpiA(name.c_str(), "CHARSET") == 0)
            copy_field(record->params.boundary, 20, text);
        else if (record->type == MIME_APPLICATION && lstrcmpiA(name.c_str(), "TYPE") == 0)
            copy_field(record->params.type_param, sizeof record->params.type_param, text);
    });
    return true;
}

void parse_transfer_encoding(const std::string& value, mime_header_record* record) {
    size_t position = 0;
    std::string name = mime_next_token(value, position, " ;\t");
    int32_t index = mime_vocabulary_index(kEncodingItem, name.c_str());
    // Fetches the index that means "not found", so the comparison holds for whatever length the
    // loaded list has.
    int32_t unknown = mime_vocabulary_index(kEncodingItem, "");
    if (index == unknown) {
        // Nonstandard names are recognised by a fragment anywhere in the value: "x-uuencode"
        // contains "UUE" and gives 6. Anything else keeps the not-found index.
        std::string upper = value;
        CharUpperBuffA(&upper[0], static_cast<DWORD>(upper.size()));
        if (upper.find("BINHEX") != std::string::npos) index = MIME_ENC_BINHEX;
        else if (upper.find("UUE") != std::string::npos) index = MIME_ENC_UUENCODE;
    }
    record->encoding = index;
}

// Fills in the same file_name as the NAME parameter of the content type, so the line that comes
// later in the header wins. An empty disposition ends the scan.
bool parse_disposition(const std::string& value, mime_header_record* record) {
    size_t position = 0;
    std::string disposition = mime_next_token(value, position, " ;\t");
    if (disposition.empty()) return false;
    if (lstrcmpiA(disposition.c_str(), "INLINE") == 0) record->is_inline = 1;
    for_each_mime_parameter(value, [&](const std::string& name, const std::string& text) {
        if (lstrcmpiA(name.c_str(), "FILENAME") == 0)
            copy_field(record->file_name, sizeof record->file_name, text);
        else if (lstrcmpiA(name.c_str(), "X-ENCRYPTION") == 0)
            copy_field(record->encryption, sizeof record->encryption, text);
        else if (lstrcmpiA(name.c_str(), "X-ENCRYPTION-FLAGS") == 0)
            record->encryption_flags = static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10));
    });
    return true;
}

// Reads header lines from the current position up to the empty line.
void scan_header(msgfile_handle handle, mime_header_record* record, char* line, char* decoded,
                 std::string* boundary) {
    bool scanning = true;
    // Even after a value that ends the scan, the rest of the header is read
    // so that the body starts where the caller expects it.
    while (msgfile_read_header_line(handle, line, kLineSize) > 0) {
        if (!scanning) continue;
        // The line is replaced only when a word was really decoded; a malformed one is parsed as
        // it was received.
        if (strstr(line, "=?") && decode_header_text(decoded, line) == 1) lstrcpynA(line, decoded, kLineSize);
        char* colon = strchr(line, ':');
        if (!colon || _strnicmp(line, "CONTENT-", 8) != 0) continue;
        char* value_start = colon + 1;
        while (is_mime_blank(*value_start)) ++value_start;
        std::string value = mime_trimmed(value_start);
        // Steps over the 8 characters of "Content-". The names below are compared as prefixes,
        // without regard to case.
        const char* name = line + 8;
        if (_strnicmp(name, "TYPE", 4) == 0) {
            scanning = parse_content_type(value, record, boundary);
        } else if (_strnicmp(name, "TRANSFER-ENCODING", 17) == 0) {
            parse_transfer_encoding(value, record);
        } else if (_strnicmp(name, "DISPOSITION", 11) == 0) {
            scanning = parse_disposition(value, record);
        } else if (_strnicmp(name, "DESCRIPTION", 11) == 0) {
            copy_field(record->description, sizeof record->description, value);
        }
    }
}

// Declared ahead because read_children and parse_part call each other.
void parse_part(msgfile_handle handle, mime_header_record* record, int depth, char* line, char* decoded);

void read_children(msgfile_handle handle, mime_header_record* parent, const std::string& boundary, int depth,
                   char* line, char* decoded) {
    bool digest = parent->subtype == MIME_MULTIPART_DIGEST;
    int ordinal = 0;
    std::string text;
    int match = BOUNDARY_NONE;
    // Skips the preamble, the text before the first separator, which belongs to no part.
    while (match != BOUNDARY_SEPARATOR && msgfile_read_whole_line(handle, text))
        match = match_boundary_line(boundary.c_str(), text.c_str());
    while (match == BOUNDARY_SEPARATOR) {
        mime_header_record child{};
        parse_part(handle, &child, depth + 1, line, decoded);
        // In a digest a part without a content type is a message. Such a part has type 0, the same
        // as text, so parts declared as text are converted too.
        if (digest && child.type == MIME_TEXT) {
            child.type = MIME_MESSAGE;
            child.subtype = MIME_MESSAGE_RFC822;
        }
        if (digest || (child.type == MIME_MESSAGE && child.subtype == MIME_MESSAGE_RFC822)) {
            // The summary scan reads on into the embedded message. Going back to the saved
            // position lets the boundary search below cover all of the part's body.
            int32_t position = msgfile_tell(handle);
            message_summary summary{};
            scan_message_summary(handle, &summary);
            // Takes the place of params in the union, so boundary and children of this record are
            // no longer valid.
            child.embedded = summary;
            msgfile_seek(handle, position);
        }
        child.ordinal = ordinal++;
        dlist_append(&parent->params.children, &child, kChildId);
        // Moves on to the next boundary line of this multipart. Only a separator starts another
        // round; a closing line or the end of the message ends the loop.
        match = BOUNDARY_NONE;
        while (match == BOUNDARY_NONE && msgfile_read_whole_line(handle, text))
            match = match_boundary_line(boundary.c_str(), text.c_str());
    }
}

// Resets the record, scans one header and leaves the handle at the start of the body.
void parse_part(msgfile_handle handle, mime_header_record* record, int depth, char* line, char* decoded) {
    *record = mime_header_record{};
    std::string boundary;
    scan_header(handle, record, line, decoded, &boundary);
    if (record->type != MIME_MULTIPART) return;
    // Without a boundary the parts cannot be found, so the record becomes plain text. A record
    // that leaves here as multipart therefore has an initialised child list, which mime_free_tree
    // relies on.
    if (boundary.empty()) {
        record->type = MIME_TEXT;
        record->subtype = 0;
        return;
    }
    // Nested multiparts get a list too, though it stays empty.
    dlist_init(&record->params.children, sizeof(mime_header_record), LIST_COPY_BLOCK, 0);
    // Only the outermost multipart is expanded; the depth travels with the
    // recursion, so parses on other threads never disturb it.
    if (depth == 0) read_children(handle, record, boundary, depth, line, decoded);
}

}  // namespace

// The handle is left wherever parsing stopped, so a caller that wants to read the message must
// seek first. When a buffer cannot be allocated, out is still a zeroed record without children.
int mime_parse_header(msgfile_handle handle, mime_header_record* out) {
    if (!out) return 0;
    *out = mime_header_record{};
    auto* line = static_cast<char*>(tracked_malloc(kLineSize, kChildId));
    auto* decoded = static_cast<char*>(tracked_malloc(kLineSize, kChildId));
    if (!line || !decoded) {
        tracked_free(line);
        tracked_free(decoded);
        return 0;
    }
    msgfile_seek(handle, 0);
    parse_part(handle, out, 0, line, decoded);
    tracked_free(line);
    tracked_free(decoded);
    return 1;
}

// The type is tested first because only a multipart has a list here; in other records the same
// bytes can hold an embedded summary.
void mime_free_tree(mime_header_record* record) {
    if (!record || record->type != MIME_MULTIPART) return;
    list_header* children = &record->params.children;
    // Grandchildren go first, since the records that lead to them are gone once the list is
    // cleared.
    for (list_node* node = children->first; node; node = node->next)
        mime_free_tree(static_cast<mime_header_record*>(dlist_element(children, node)));
    dlist_clear(children);
}
