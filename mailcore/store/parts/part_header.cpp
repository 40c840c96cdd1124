// The header of one part: unfolding its lines and reading the Content-*
// fields into the part's record.
#include <windows.h>

#include <cstring>
#include <string>

#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/mime/encoded_words.h"
#include "mailcore/store/mime/header_parameters.h"
#include "mailcore/store/mime/mime_header.h"
#include "mailcore/store/parts/message_parts.h"

namespace {

// Item numbers passed to mime_vocabulary_index as its first argument. Subtypes have a separate
// item for each main type, found by adding the main type's index to kSubtypeItem, so index 0 uses
// item 14 and index 2 uses item 16. The numbering of the PART_ types and the order of these items
// have to stay in step.
constexpr int kMainTypeItem = 13;
constexpr int kSubtypeItem = 14;
constexpr int kEncodingItem = 21;
constexpr int kDecodedLimit = 511;
// parse_type passes this plus one as the copy size, so a charset name is cut to 25 characters and
// the charset field needs room for 26 bytes.
constexpr int kCharsetKept = 25;

// lstrcpynA copies at most size - 1 characters and ends the result with a zero, so a value too
// long for its field is cut, not refused.
void copy_field(char* out, size_t size, const std::string& text) { lstrcpynA(out, text.c_str(), static_cast<int>(size)); }

bool named(const std::string& name, const char* expected) { return lstrcmpiA(name.c_str(), expected) == 0; }

// One position runs through the value: the first token is the main type, and a second is taken
// only when a slash follows it after optional blanks. The parameters are then read from the whole
// value again. They come last because BOUNDARY, CHARSET and TYPE are kept only for the main type
// that uses them.
void parse_type(const std::string& value, message_part* part, std::string* full_boundary) {
    size_t position = 0;
    std::string type = mime_next_token(value, position, " =/;\t");
    if (type.empty()) return;
    while (position < value.size() && is_mime_blank(value[position])) ++position;
    std::string subtype;
    if (position < value.size() && value[position] == '/') subtype = mime_next_token(value, position, " =/;\t");
    if (subtype.empty()) {
        // A type without a subtype is no valid type: the part is plain text.
        part->type = PART_TEXT;
        // The parameters are still read after this fallback, so a value with no subtype can yield
        // a charset, the part now being PART_TEXT.
        part->subtype = PART_PLAIN;
        part->type_name[0] = part->subtype_name[0] = '\0';
    } else {
        copy_field(part->type_name, sizeof part->type_name, type);
        copy_field(part->subtype_name, sizeof part->subtype_name, subtype);
        part->type = mime_vocabulary_index(kMainTypeItem, type.c_str());
        // An unknown main type has no subtype item to search, hence the test before adding the
        // index.
        part->subtype =
            part->type < PART_UNKNOWN_TYPE ? mime_vocabulary_index(kSubtypeItem + part->type, subtype.c_str()) : 0;
        if (part->type == PART_APPLICATION && part->subtype == MIME_APPLICATION_BINHEX) {
            // Here the type alone decides the encoding. parse_encoding assigns without looking at
            // the old value, so the result depends on which header line comes later.
            part->encoding = PART_BINHEX;
            part->subtype = 4;
        }
    }
    for (const auto& [name, text] : mime_parameters(value)) {
        // Both names fill the same field, as does FILENAME in parse_disposition; whichever is
        // parsed last stays.
        if (named(name, "NAME") || named(name, "FILENAME"))
            copy_field(part->file_name, sizeof part->file_name, text);
        else if (part->type == PART_MULTIPART && named(name, "BOUNDARY")) {
            copy_field(part->boundary, sizeof part->boundary, text);
            // The record may hold a shortened boundary, so a caller that needs every character
            // gets it through this string.
            if (full_boundary) *full_boundary = text;
        }
        else if (part->type == PART_TEXT && named(name, "CHARSET"))
            copy_field(part->charset, kCharsetKept + 1, text);
        else if (part->type == PART_APPLICATION && named(name, "TYPE"))
            copy_field(part->type_param, sizeof part->type_param, text);
    }
}

// The vocabulary is asked first; a value it does not settle is searched for a telling piece of the
// name. If "x-uuencode" gets that far, it is raised to "X-UUENCODE", contains "UUE" and becomes
// PART_UUENCODE.
void parse_encoding(const std::string& value, message_part* part) {
    int32_t index = mime_vocabulary_index(kEncodingItem, value.c_str());
    if (index == mime_vocabulary_index(kEncodingItem, "")) {
        std::string upper = value;
        // std::string::find is case-sensitive, so the copy is raised to capitals before the
        // search.
        if (!upper.empty()) CharUpperBuffA(&upper[0], static_cast<DWORD>(upper.size()));
        if (upper.find("BINHEX") != std::string::npos) index = PART_BINHEX;
        else if (upper.find("UUE") != std::string::npos) index = PART_UUENCODE;
        else index = PART_OTHER_ENCODING;
    }
    part->encoding = index;
}

void parse_disposition(const std::string& value, message_part* part) {
    size_t position = 0;
    std::string disposition = mime_next_token(value, position, " ;\t");
    // Other dispositions leave is_inline as it was; nothing here resets it.
    if (named(disposition, "INLINE")) part->is_inline = 1;
    for (const auto& [name, text] : mime_parameters(value))
        if (named(name, "FILENAME")) copy_field(part->file_name, sizeof part->file_name, text);
}

}  // namespace

// Joins continuation lines and returns how many line feeds were consumed, 0 at the end of the
// file. "Subject: a", LF, " b", LF, "X" gives "Subject: a b", length 12 and result 2, with "X"
// left for the next call. The length counts characters that did not fit as well, so a length of
// size or more means the text was cut.
int read_unfolded_header_line(msgfile_handle handle, char* out, int size, uint32_t* length) {
    int stored = 0, lines = 0;
    uint32_t read = 0;
    bool any = false;
    for (;;) {
        int c = msgfile_getc(handle);
        if (c == -1) {
            // A last line without its line feed counts as the end.
            lines = 0;
            break;
        }
        any = true;
        if (c == '\n') {
            ++lines;
            // Looking ahead here would join a body line that starts with a blank to the empty line
            // that ends the header.
            if (read == 0) break;  // the empty line ends at once
            int next = msgfile_getc(handle);
            if (next == ' ' || next == '\t') {
                // The line feed is dropped but the blank after it is stored, which keeps the words
                // on both sides apart.
                c = next;
            } else {
                if (next != -1) msgfile_ungetc(next, handle);
                break;
            }
        }
        ++read;
        if (stored < size - 1) out[stored++] = static_cast<char>(c);
    }
    if (size > 0) out[stored] = '\0';
    if (length) *length = read;
    return any ? lines : 0;
}

// Returns 0 for a line that is not a Content- field and 1 for one that is, even when its name is
// none of those handled below. Fields the line does not mention keep their values, so the record
// is built up over several calls.
int parse_part_header_line(const char* line, message_part* part, std::string* full_boundary) {
    if (!line || !part) return 0;
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    size_t colon = text.find(':');
    if (text.empty() || colon == std::string::npos) return 0;
    if (_strnicmp(text.c_str(), "CONTENT-", 8) != 0) return 0;
    if (text.find("=?") != std::string::npos) {
        char decoded[kDecodedLimit + 1];
        if (decode_encoded_words(decoded, kDecodedLimit, text.c_str(), 0) == 1) {
            text = decoded;
            // Decoding replaces the whole line, name included, so the old colon position no longer
            // applies.
            colon = text.find(':');
            if (colon == std::string::npos) return 1;
        }
    }
    const char* name = text.c_str() + 8;
    std::string value = mime_trimmed(text.substr(colon + 1));
    if (_strnicmp(name, "TYPE", 4) == 0) {
        parse_type(value, part, full_boundary);
    } else if (_strnicmp(name, "ID", 2) == 0) {
        // The address goes to a local buffer first, so content_id keeps its value when none can be
        // extracted.
        char address[sizeof part->content_id];
        if (extract_address(address, value.c_str(), sizeof address)) copy_field(part->content_id, sizeof part->content_id, address);
    } else if (_strnicmp(name, "TRANSFER-ENCODING", 17) == 0) {
        parse_encoding(value, part);
    } else if (_strnicmp(name, "DISPOSITION", 11) == 0) {
        parse_disposition(value, part);
    } else if (_strnicmp(name, "DESCRIPTION", 11) == 0) {
        copy_field(part->description, sizeof part->description, value);
    }
    return 1;
}
