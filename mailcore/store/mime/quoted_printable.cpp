/*
 * Converts between quoted-printable text and plain bytes in separate ways: decoding a message body
 * line by line up to a boundary, encoding a string while the caller carries the output column from
 * call to call, and encoding a whole stream. The string encoder searches the charset table
 * backwards for the code of an 8-bit character. The stream encoder collects one input line at a
 * time, because how its last character is written depends on what follows it.
 */
#include "mailcore/store/mime/quoted_printable.h"

#include <cstring>
#include <string>

#include "mailcore/store/mime/boundary.h"
#include "mailcore/store/mime/charset_tables.h"

namespace {

constexpr int kBreakAfterColumn = 73;

// The entry of the table that holds the character, or -1.
int table_index_of(const unsigned char* table, unsigned char c) {
    if (!table) return -1;
    for (int i = 0; i < 128; ++i)
        if (table[i] == c) return i;
    return -1;
}

}  // namespace

int hex_digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int qp_decode_stream(msgfile_handle handle, FILE* output, const unsigned char* table, const char* boundary) {
    std::string line;
    while (msgfile_read_whole_line(handle, line)) {
        if (boundary && match_boundary_line(boundary, line.c_str())) break;
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (c == '=') {
                // A soft break; the last line of a file may lack its LF.
                if (i + 1 >= line.size() || line[i + 1] == '\n' || line[i + 1] == '\r') break;
                // An "=" without two hex digits after it is no escape and is written as it stands.
                // With "=E9" high is 14 and low 9, giving 233 before the table; i then moves past
                // both digits.
                int high = i + 2 < line.size() ? hex_digit_value(static_cast<unsigned char>(line[i + 1])) : -1;
                int low = high >= 0 ? hex_digit_value(static_cast<unsigned char>(line[i + 2])) : -1;
                if (low >= 0) {
                    fputc(map_charset_byte(table, static_cast<unsigned char>(high * 16 + low)), output);
                    i += 2;
                    continue;
                }
            }
            fputc(static_cast<unsigned char>(c), output);
        }
    }
    return 1;
}

int qp_encode_text(FILE* output, const char* text, int column, const unsigned char* table) {
    for (auto* at = reinterpret_cast<const unsigned char*>(text); *at; ++at) {
        unsigned char c = *at;
        if (column > kBreakAfterColumn && c != '\n') {
            fputs("=\n", output);
            column = 0;
        }
        // A table entry 5 equal to the character gives "=85" (128 + 5 = 133). An 8-bit character
        // that the table lacks goes out as it is.
        int index = c >= 128 ? table_index_of(table, c) : -1;
        if (index >= 0) {
            fprintf(output, "=%02X", 128 + index);
            column += 3;
        } else if (c == '=') {
            fputs("=3D", output);
            column += 3;
        } else {
            fputc(c, output);
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return column;
}

namespace {

constexpr int kMaxEncodedLine = 76;

bool needs_encoding(unsigned char c) { return c >= 127 || c == '=' || (c < 32 && c != '\t'); }

// One input line; a line that had no line end gets a soft break instead, so
// that decoding adds none.
void encode_line(const std::string& line, FILE* output, bool had_line_end) {
    int column = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        bool last = i + 1 == line.size();
        char token[4];
        if (needs_encoding(c) || (last && (c == ' ' || c == '\t'))) {
            snprintf(token, sizeof token, "=%02X", c);
        } else {
            token[0] = static_cast<char>(c);
            token[1] = '\0';
        }
        int width = static_cast<int>(strlen(token));
        // Room is kept for the "=" of a soft break unless the line ends here.
        int limit = last && had_line_end ? kMaxEncodedLine : kMaxEncodedLine - 1;
        // At column 73 an "=XX" reaches 76: it stays if a line end follows it, else the limit is
        // 75 and a soft break comes first.
        if (column + width > limit) {
            fputs("=\n", output);
            column = 0;
        }
        fputs(token, output);
        column += width;
    }
    fputs(had_line_end ? "\n" : "=\n", output);
}

}  // namespace

int qp_encode_stream(FILE* input, FILE* output) {
    std::string line;
    bool pending = false;
    int c;
    while ((c = fgetc(input)) != EOF) {
        if (c == '\n') {
            // Only a CR right before the LF is part of the line end; a CR elsewhere stays in the
            // line and becomes "=0D".
            if (!line.empty() && line.back() == '\r') line.pop_back();
            encode_line(line, output, true);
            line.clear();
            pending = false;
            continue;
        }
        // Set while characters wait without a line end, so an input ending in LF gets no extra
        // line.
        pending = true;
        line += static_cast<char>(c);
    }
    if (pending) encode_line(line, output, false);
    // Flushed first, so that a failed write of buffered bytes shows in ferror.
    fflush(output);
    return ferror(output) ? 0 : 1;
}
