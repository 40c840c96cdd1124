/*
 * Turns bytes into groups of four BASE64 characters and back. Two group helpers do the bit work,
 * while the string, stream and file functions around them handle line breaks, padding and the end
 * of input. Decoded bytes pass through map_charset_byte; decode_base64_part gives a null table, so
 * its bytes stay as they are. The functions that take paths open the input before the output and
 * return a different code for each failure.
 */
#include "mailcore/store/mime/base64.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/store/mime/boundary.h"
#include "mailcore/store/mime/charset_tables.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every other 7-bit character is -1 and every 8-bit byte 255, so a stray
// character gives wrong bits rather than an error.
struct decode_table {
    int value[256];
    decode_table() {
        for (int i = 0; i < 256; ++i) value[i] = i < 128 ? -1 : 255;
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
};
const decode_table kDecode;

// count is what remains of the input and may be above 3; missing bytes count as zero bits and
// their places become '='. The single byte 0x4D gives the values 19 and 16, so "TQ==".
void encode_group(const unsigned char* in, int count, char* out) {
    unsigned bits = in[0] << 16 | (count > 1 ? in[1] << 8 : 0) | (count > 2 ? in[2] : 0);
    out[0] = kAlphabet[bits >> 18 & 63];
    out[1] = kAlphabet[bits >> 12 & 63];
    out[2] = count > 1 ? kAlphabet[bits >> 6 & 63] : '=';
    out[3] = count > 2 ? kAlphabet[bits & 63] : '=';
}

// The bytes of one group of four characters: 3, or fewer when '=' stands in
// the third or fourth place.
int decode_group(const unsigned char* group, unsigned char* out) {
    // The mask keeps six bits, so the table's -1 and 255 both act as 63 and cannot spill into
    // neighbouring characters. "TQ" gives 19 << 18 | 16 << 12 = 0x4D0000, whose top byte is 0x4D.
    unsigned bits = (kDecode.value[group[0]] & 63) << 18 | (kDecode.value[group[1]] & 63) << 12;
    if (group[2] == '=') {
        out[0] = static_cast<unsigned char>(bits >> 16);
        return 1;
    }
    bits |= (kDecode.value[group[2]] & 63) << 6;
    if (group[3] == '=') {
        out[0] = static_cast<unsigned char>(bits >> 16);
        out[1] = static_cast<unsigned char>(bits >> 8);
        return 2;
    }
    bits |= kDecode.value[group[3]] & 63;
    out[0] = static_cast<unsigned char>(bits >> 16);
    out[1] = static_cast<unsigned char>(bits >> 8);
    out[2] = static_cast<unsigned char>(bits);
    return 3;
}

bool is_white(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int encode_base64(char* out, const void* data, int length) {
    auto* in = static_cast<const unsigned char*>(data);
    int written = 0;
    for (int at = 0; at < length; at += 3, written += 4) encode_group(in + at, length - at, out + written);
    out[written] = '\0';
    return 1;
}

int decode_base64_text(char* out, const char* text, const unsigned char* table, int* length) {
    int written = 0, result = 1;
    auto* at = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        while (*at == '\r' || *at == '\n') ++at;
        if (!*at) break;
        // Tested from left to right, so nothing is read beyond the terminating NUL.
        if (!at[1] || !at[2] || !at[3]) {
            result = 0;
            break;
        }
        // Padding this early carries no whole byte; it ends the text and still counts as complete.
        if (at[0] == '=' || at[1] == '=') break;
        unsigned char bytes[3];
        int count = decode_group(at, bytes);
        for (int i = 0; i < count; ++i) out[written++] = static_cast<char>(map_charset_byte(table, bytes[i]));
        if (count < 3) break;
        at += 4;
    }
    out[written] = '\0';
    // The decoded bytes may contain NULs, so the length can differ from what strlen finds.
    if (length) *length = written;
    return result;
}

int base64_encode_stream(FILE* input, FILE* output) {
    unsigned char in[3];
    char group[4];
    int groups = 0;
    size_t got;
    while ((got = fread(in, 1, 3, input)) > 0) {
        encode_group(in, static_cast<int>(got), group);
        fwrite(group, 1, 4, output);
        // 18 groups are 72 characters, made from 54 input bytes.
        if (++groups == 18) {
            fputc('\n', output);
            groups = 0;
        }
        if (got < 3) break;
    }
    // Ends a line that is partly filled; after exactly 54 bytes groups is 0 and no empty line
    // follows.
    if (groups) fputc('\n', output);
    fflush(output);
    return 1;
}

int base64_decode_stream(msgfile_handle handle, FILE* output, const unsigned char* table, const char* boundary) {
    bool line_start = true;
    for (;;) {
        int c = msgfile_getc(handle);
        // The input ended between two groups, which is a complete decode. A 0xFF byte arrives as
        // 255 and is not taken for the end.
        if (c == -1) return 1;
        if (is_white(c)) {
            if (c == '\n') line_start = true;
            continue;
        }
        // '-' is not in the alphabet, so at a line start it is tried as a boundary. The character
        // is already consumed and has to be put back in front of the rest of the line.
        if (line_start && boundary && c == '-') {
            std::string line = "-";
            std::string rest;
            if (msgfile_read_whole_line(handle, rest)) line += rest;
            if (line.size() > 200) line.resize(200);
            // Separator and closing line both end the part successfully.
            return match_boundary_line(boundary, line.c_str()) ? 1 : 0;
        }
        line_start = false;
        unsigned char group[4] = {static_cast<unsigned char>(c)};
        // White space may split a group, even across lines; the end of the message may not.
        for (int i = 1; i < 4; ++i) {
            do {
                c = msgfile_getc(handle);
                if (c == '\n') line_start = true;
            } while (is_white(c));
            if (c == -1) return 0;
            group[i] = static_cast<unsigned char>(c);
        }
        if (group[0] == '=' || group[1] == '=') {
            // Reads the message to its end, so after padding the handle is no longer at the part's
            // end and a caller cannot go on to the next part from there.
            while (msgfile_getc(handle) != -1) {}
            return 1;
        }
        unsigned char bytes[3];
        int count = decode_group(group, bytes);
        for (int i = 0; i < count; ++i) fputc(map_charset_byte(table, bytes[i]), output);
        if (count < 3) {
            while (msgfile_getc(handle) != -1) {}
            return 1;
        }
        // A line end met inside the group was followed by more of its characters, so the next one
        // does not start a line.
        line_start = false;
    }
}

int append_base64_part(const char* input_path, const char* output_path, const char* boundary_line) {
    FILE* input = counted_fopen(input_path, "rb");
    if (!input) return -1;
    FILE* output = counted_fopen(output_path, "ab");
    if (!output) {
        counted_fclose(input);
        return -2;
    }
    // The boundary line is written as given, so it must bring its own leading "--". With null,
    // just the BASE64 lines are appended.
    if (boundary_line) fprintf(output, "\r\n%s\r\n", boundary_line);
    base64_encode_stream(input, output);
    if (boundary_line) fprintf(output, "%s--\r\n", boundary_line);
    counted_fclose(input);
    counted_fclose(output);
    return 1;
}

int decode_base64_part(const char* message_path, const char* output_path, const char* boundary) {
    msgfile_handle handle = msgfile_open(message_path, 0);
    if (handle <= 0) return -1;
    FILE* output = counted_fopen(output_path, "wb");
    if (!output) {
        msgfile_close(handle);
        return -2;
    }
    int result = 1;
    if (boundary && *boundary) {
        // The boundary may come with or without its line end.
        std::string wanted = boundary;
        while (!wanted.empty() && (wanted.back() == '\n' || wanted.back() == '\r')) wanted.pop_back();
        bool found = false;
        std::string line;
        while (!found && msgfile_read_whole_line(handle, line)) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            // Here the boundary comes without its leading dashes: "abc" finds the line "--abc".
            // The closing line "--abc--" does not match.
            found = line.size() >= 2 && line.compare(0, 2, "--") == 0 && line.substr(2) == wanted;
        }
        // The part's own header lines are no BASE64.
        while (found && msgfile_read_whole_line(handle, line) && line != "\n") {}
        result = found ? base64_decode_stream(handle, output, nullptr, wanted.c_str()) : 0;
    } else {
        result = base64_decode_stream(handle, output, nullptr, nullptr);
    }
    // Both files are closed before the delete, as Windows does not delete a file the C runtime
    // still holds open.
    msgfile_close(handle);
    counted_fclose(output);
    if (result != 1) {
        DeleteFileA(output_path);
        return 0;
    }
    return 1;
}
