/*
 * Writes a file as uuencoded text and decodes such text again, three bytes to four characters of
 * six bits each. Each data line starts with its byte count, which tells the decoder how much of
 * the last group is padding.
 */
#include "mailcore/store/enclosures/uuencode.h"

#include <cstring>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/store/enclosures/enclosure_names.h"
#include "common/text/text_lines.h"

namespace {

constexpr int kBytesPerLine = 45;

// Zero is written as a grave accent, so encoded lines hold no blanks. decode_six reads both as 0:
// 96 - 32 = 64, and 64 & 63 = 0.
char encode_six(unsigned value) { return value ? static_cast<char>(32 + value) : '`'; }
unsigned decode_six(char c) { return static_cast<unsigned>(c - 32) & 63; }

}  // namespace

void uuencode_file_to_stream(FILE* output, const char* path) {
    FILE* input = counted_fopen(path, "rb");
    if (!input) return;
    fprintf(output, "begin 660 %s\n", file_name_part(path));
    unsigned char bytes[kBytesPerLine + 2];
    size_t got;
    while ((got = fread(bytes, 1, kBytesPerLine, input)) > 0) {
        // Pads the last group: with got = 4 the second group reads bytes 3 to 5, and 4 and 5 are
        // these zeros. The array's two extra bytes take them after a full line.
        bytes[got] = bytes[got + 1] = 0;
        fputc(encode_six(static_cast<unsigned>(got)), output);
        for (size_t at = 0; at < got; at += 3) {
            unsigned bits = bytes[at] << 16 | bytes[at + 1] << 8 | bytes[at + 2];
            fputc(encode_six(bits >> 18 & 63), output);
            fputc(encode_six(bits >> 12 & 63), output);
            fputc(encode_six(bits >> 6 & 63), output);
            fputc(encode_six(bits & 63), output);
        }
        fputc('\n', output);
    }
    fputs("`\nend\n", output);
    counted_fclose(input);
}

int uudecode_to_stream(msgfile_handle handle, FILE* output) {
    std::string line;
    bool begun = false;
    while (!begun && msgfile_read_whole_line(handle, line)) begun = _strnicmp(line.c_str(), "BEGIN ", 6) == 0;
    if (!begun) return 0;
    while (msgfile_read_whole_line(handle, line)) {
        if (_strnicmp(line.c_str(), "END", 3) == 0) return 1;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        unsigned count = decode_six(line[0]);
        if (count == 0) return 1;
        // A count of 4 needs (4 + 2) / 3 * 4 = 8 characters after the count character. A shorter
        // line is filled with grave accents, which decode to 0, so the loop never reads past its
        // end.
        line.resize(1 + (count + 2) / 3 * 4, '`');
        for (size_t at = 1; count > 0; at += 4) {
            unsigned bits = decode_six(line[at]) << 18 | decode_six(line[at + 1]) << 12 |
                            decode_six(line[at + 2]) << 6 | decode_six(line[at + 3]);
            unsigned char out[3] = {static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits)};
            unsigned take = count < 3 ? count : 3;
            fwrite(out, 1, take, output);
            count -= take;
        }
    }
    return 0;
}
