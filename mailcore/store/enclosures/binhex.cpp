/*
 * Encodes a file as BinHex text and decodes such text from a message. Content passes through three
 * layers: a CRC over each section, a run-length layer marked by 0x90, and six-bit characters
 * broken into lines. binhex_writer pushes bytes down through them and binhex_reader pulls them
 * back up, each keeping its bit buffer and CRC between calls, so header, data fork and checksums
 * must be handled strictly in sequence. The decoding calls begin with read_header, which finds the
 * marker line, and copy_data_fork then delivers the data fork; the resource fork is not extracted.
 */
#include "mailcore/store/enclosures/binhex.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/store/enclosures/enclosure_names.h"
#include "common/text/text_lines.h"

namespace {

// The index of a character is its six-bit value, for writing and reading alike, so the order must
// not change.
const char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
// Upper case because find_marker raises each character before comparing. It has to remain a prefix
// of kIntroduction in that form, or files written here would not be found again.
const char kMarker[] = "(THIS FILE MUST BE CONVERTED WITH BINHEX";
const char kIntroduction[] = "(This file must be converted with BinHex 4.0)";
constexpr uint8_t kRunMark = 0x90;
constexpr int kLineLength = 64;
constexpr int kMaxName = 63;
constexpr int kEncodedNameLimit = 62;

// ---- writing ----

struct binhex_writer {
    FILE* output;
    unsigned bits = 0;
    int pending = 0;  // bits held in "bits"
    int column = 0;
    uint16_t crc = 0;

    void put_char(char c) {
        if (column == kLineLength) {
            fputc('\n', output);
            column = 0;
        }
        fputc(c, output);
        ++column;
    }
    void put_packed(uint8_t byte) {
        // Old bits run out at the top of the word, which does no harm since only the lowest
        // "pending" bits are used. Three bytes make four characters: after the first byte one
        // character is out and 2 bits wait, after the second 4 wait, after the third none.
        bits = (bits << 8) | byte;
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            put_char(kAlphabet[(bits >> pending) & 63]);
        }
    }
    // One byte of content: CRC, then the run-length layer (0x90 escaped).
    void put(uint8_t byte) {
        binhex_crc_update(&crc, byte);
        put_packed(byte);
        // A literal 0x90 goes out as 0x90 0x00. The added zero bypasses the CRC, which covers
        // content only. Repeated bytes are written one by one, not as runs.
        if (byte == kRunMark) put_packed(0);
    }
    void put_u16(uint16_t value) {
        put(static_cast<uint8_t>(value >> 8));
        put(static_cast<uint8_t>(value));
    }
    void put_u32(uint32_t value) {
        put_u16(static_cast<uint16_t>(value >> 16));
        put_u16(static_cast<uint16_t>(value));
    }
    void put_crc() {
        // binhex_crc_update feeds bits in at the low end, so 16 zero bits are needed to push the
        // last content through the register.
        binhex_crc_update(&crc, 0);
        binhex_crc_update(&crc, 0);
        // Copied first because put_u16 goes through put, which changes crc while the value is
        // being written. The reset then starts the next section from zero.
        uint16_t value = crc;
        put_u16(value);
        crc = 0;
    }
    void finish() {
        // Fills the last character with zero bits: with 2 bits waiting they move up by 4.
        if (pending) put_char(kAlphabet[(bits << (6 - pending)) & 63]);
        pending = 0;
    }
};

// ---- reading ----

struct binhex_reader {
    msgfile_handle handle;
    unsigned bits = 0;
    int pending = 0;
    bool ended = false;
    int last = -1;    // the previous content byte, for runs
    int repeat = 0;   // copies of it still to deliver
    uint16_t crc = 0;

    // The next byte of the six-bit layer, or -1.
    int packed() {
        while (pending < 8) {
            if (ended) return -1;
            int c = msgfile_getc(handle);
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
            // Zero is excluded because strchr would match it with the end of the alphabet string.
            const char* at = c > 0 && c < 128 ? strchr(kAlphabet, c) : nullptr;
            if (c == -1 || c == ':' || !at) {
                ended = true;
                // The pending bits make one last byte.
                if (pending == 0) return -1;
                int byte = static_cast<int>((bits << (8 - pending)) & 0xFF);
                pending = 0;
                return byte;
            }
            bits = (bits << 6) | static_cast<unsigned>(at - kAlphabet);
            pending += 6;
        }
        pending -= 8;
        return static_cast<int>((bits >> pending) & 0xFF);
    }
    // The next content byte (run-length layer undone), or -1.
    int raw() {
        // The count after 0x90 includes the copy already delivered. For 41 90 05 the first 0x41
        // comes out as a plain byte, the mark returns a second and sets repeat to 3, which makes
        // five in all.
        if (repeat > 0) {
            --repeat;
            return last;
        }
        int byte = packed();
        if (byte == kRunMark) {
            int count = packed();
            if (count < 0) return -1;
            // A zero count stands for the byte 0x90 itself, which becomes "last" and can be
            // repeated by a following run.
            if (count == 0) return last = kRunMark;
            if (last < 0) return raw();
            repeat = count - 2;
            // A count of 1 asks for no further copy, so the next byte is delivered instead.
            if (repeat < 0) {
                repeat = 0;
                return raw();
            }
            return last;
        }
        if (byte >= 0) last = byte;
        return byte;
    }
    int get() {
        int byte = raw();
        // Counted after the runs are expanded, so the CRC covers the content just as the writer's
        // does.
        if (byte >= 0) binhex_crc_update(&crc, static_cast<uint8_t>(byte));
        return byte;
    }
    bool get_bytes(uint8_t* out, int count) {
        for (int i = 0; i < count; ++i) {
            int byte = get();
            if (byte < 0) return false;
            out[i] = static_cast<uint8_t>(byte);
        }
        return true;
    }
    // Completes the section's CRC and compares the stored one.
    bool check_crc() {
        uint16_t computed = crc;
        binhex_crc_update(&computed, 0);
        binhex_crc_update(&computed, 0);
        // The stored CRC is read with raw, not get, so it doesn't enter the sum; the high byte
        // comes first. Both forks and the header start again from zero afterwards.
        int high = raw(), low = raw();
        crc = 0;
        return high >= 0 && low >= 0 && computed == static_cast<uint16_t>(high << 8 | low);
    }
};

bool find_marker(msgfile_handle handle) {
    const size_t length = strlen(kMarker);
    size_t matched = 0;
    for (int c; (c = msgfile_getc(handle)) != -1;) {
        if (toupper(c & 0xFF) == kMarker[matched]) {
            if (++matched == length) {
                while ((c = msgfile_getc(handle)) != -1 && c != ':') {}
                return c == ':';
            }
        } else {
            // Going back to the start is enough after a mismatch, since "(" occurs only as the
            // first character of the marker. The character that failed may itself open a new one.
            matched = toupper(c & 0xFF) == kMarker[0] ? 1 : 0;
        }
    }
    return false;
}

uint32_t big_endian(const uint8_t* bytes) {
    // The first byte is widened before the shift, as a value of 0x80 or more moved up by 24 would
    // not fit a signed int. The bytes 00 00 01 2C give 300.
    return static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

struct binhex_header {
    char name[BINHEX_NAME_SIZE];
    uint32_t data_length;
    uint32_t resource_length;
};

// BINHEX_OK with the header read, or the failure.
int read_header(binhex_reader& reader, binhex_header* header) {
    if (!find_marker(reader.handle)) return BINHEX_NOT_FOUND;
    int name_length = reader.get();
    // Also the bound that keeps the reads below within "rest", which has room for the longest
    // name, one byte after it and 18 bytes of fixed fields.
    if (name_length < 0 || name_length > kMaxName) return BINHEX_BAD_HEADER;
    uint8_t rest[kMaxName + 1 + 18];
    if (!reader.get_bytes(rest, name_length + 1 + 18)) return BINHEX_BAD_HEADER;
    // The lengths are used only after the CRC of the header has matched.
    if (!reader.check_crc()) return BINHEX_BAD_HEADER;
    memcpy(header->name, rest, name_length);
    header->name[name_length] = '\0';
    // Ten bytes between the name's end byte and the lengths are skipped; the encoder fills them
    // with eight characters and a 16-bit zero.
    header->data_length = big_endian(rest + name_length + 1 + 10);
    header->resource_length = big_endian(rest + name_length + 1 + 14);
    return BINHEX_OK;
}

// Copies the data fork into the stream (opened on demand through open);
// BINHEX_OK or BINHEX_BAD_DATA.
template <typename Open>
int copy_data_fork(binhex_reader& reader, uint32_t length, Open open) {
    // An empty fork succeeds without calling open, so binhex_decode_file creates no file for it.
    if (length == 0) return BINHEX_OK;
    FILE* output = open();
    if (!output) return BINHEX_BAD_DATA;
    uint8_t block[256];
    for (uint32_t left = length; left > 0;) {
        int take = left < sizeof block ? static_cast<int>(left) : static_cast<int>(sizeof block);
        // A length larger than the data that follows ends here. Blocks written earlier stay in the
        // output, and the caller has to deal with them.
        if (!reader.get_bytes(block, take)) return BINHEX_BAD_DATA;
        fwrite(block, 1, take, output);
        left -= take;
    }
    return reader.check_crc() ? BINHEX_OK : BINHEX_BAD_DATA;
}

}  // namespace

// Shifts the byte in from the low end, highest bit first, and applies the polynomial whenever a 1
// leaves the top. From zero, the byte 0x41 just gives 0x0041, which is why a section must be
// closed with two zero bytes before its value is compared or stored.
uint16_t binhex_crc_update(uint16_t* crc, uint8_t byte) {
    unsigned value = *crc;
    for (int bit = 7; bit >= 0; --bit) {
        bool carry = (value & 0x8000) != 0;
        value = ((value << 1) | ((byte >> bit) & 1)) & 0xFFFF;
        if (carry) value ^= 0x1021;
    }
    *crc = static_cast<uint16_t>(value);
    return *crc;
}

int binhex_encode_file_to_stream(FILE* output, const char* path) {
    FILE* input = counted_fopen(path, "rb");
    if (!input) return 0;
    fseek(input, 0, SEEK_END);
    long size = ftell(input);
    fseek(input, 0, SEEK_SET);

    const char* name = file_name_part(path);
    size_t name_length = strlen(name) > kEncodedNameLimit ? kEncodedNameLimit : strlen(name);

    fprintf(output, "%s\n\n", kIntroduction);
    binhex_writer writer{output};
    // Goes through put_char so that the colon counts toward the 64 characters of the first line.
    writer.put_char(':');
    writer.put(static_cast<uint8_t>(name_length));
    for (size_t i = 0; i < name_length; ++i) writer.put(static_cast<uint8_t>(name[i]));
    writer.put(0);
    for (char c : std::string("AINAmdos")) writer.put(static_cast<uint8_t>(c));
    writer.put_u16(0);
    // The length is written ahead of the data, so it must be known before the copy loop, which
    // itself runs to the end of the file.
    writer.put_u32(static_cast<uint32_t>(size < 0 ? 0 : size));
    writer.put_u32(0);
    writer.put_crc();
    for (int c; (c = fgetc(input)) != EOF;) writer.put(static_cast<uint8_t>(c));
    writer.put_crc();
    // The empty resource fork's CRC and one byte more.
    for (int i = 0; i < 3; ++i) writer.put(0);
    writer.finish();
    fputs(":\n\n", output);
    counted_fclose(input);
    return 1;
}

int binhex_read_header(msgfile_handle handle, char* name, uint32_t* data_length, uint32_t* resource_length) {
    // The reader's leftover bits are lost on return, so decoding can't go on from where the handle
    // stands; it has to start again at or before the marker.
    binhex_reader reader{handle};
    binhex_header header;
    if (read_header(reader, &header) != BINHEX_OK) return 0;
    if (name) lstrcpynA(name, header.name, BINHEX_NAME_SIZE);
    if (data_length) *data_length = header.data_length;
    if (resource_length) *resource_length = header.resource_length;
    return 1;
}

int binhex_decode_to_stream(msgfile_handle handle, FILE* output) {
    binhex_reader reader{handle};
    binhex_header header;
    int result = read_header(reader, &header);
    if (result != BINHEX_OK) return result;
    // The stream remains the caller's, open and with whatever was written before a failure.
    return copy_data_fork(reader, header.data_length, [output] { return output; });
}

int binhex_decode_file(msgfile_handle handle, char* path, int name_only) {
    if (!path) return BINHEX_NO_PATH;
    binhex_reader reader{handle};
    binhex_header header;
    if (!name_only && !*path) return BINHEX_NO_PATH;
    int result = read_header(reader, &header);
    if (result != BINHEX_OK) return result;
    // Here path is an output buffer and needs room for BINHEX_NAME_SIZE characters; its former
    // content doesn't matter, so it may be empty.
    if (name_only) {
        lstrcpynA(path, header.name, BINHEX_NAME_SIZE);
        return BINHEX_OK;
    }
    FILE* output = nullptr;
    // The lambda also records the stream in "output", which stays null when the fork is empty or
    // the file can't be opened; then there is nothing to close or delete.
    result = copy_data_fork(reader, header.data_length, [&] { return output = counted_fopen(path, "wb"); });
    if (output) {
        counted_fclose(output);
        // A partly decoded file is removed, after the close because Windows would refuse to delete
        // it while it is open here.
        if (result != BINHEX_OK) DeleteFileA(path);
    }
    return result;
}
