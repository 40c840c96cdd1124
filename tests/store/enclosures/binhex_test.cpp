/*
 * Checks the BinHex 4.0 encoder and decoder against files in a scratch directory and against a
 * second implementation of the format's layers kept here. The fixture turns bytes into encoded
 * text and feeds any text back to the decoder as a message file. Round trips use the encoder's own
 * output, while hand-built streams go through escape_runs, crc_bytes and pack, in that order, so
 * an error shared by encoder and decoder can still show. The message file stays in the scratch
 * directory after a decode, and some tests open it again.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/store/enclosures/binhex.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

// A character's position here is its six-bit value, so pack indexes the array and unpack searches
// it.
const char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

// The six-bit layer, written independently of the encoder under test.
std::string pack(const std::string& bytes) {
    // Fewer than six bits are left over between bytes, so bits shifted out at the top of the word
    // are already written. The byte 0x41 gives 010000, then the left-over 01 filled up with zeros
    // to 010000: twice the value 16, the text "33".
    std::string out;
    unsigned bits = 0;
    int pending = 0;
    for (unsigned char byte : bytes) {
        bits = bits << 8 | byte;
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            out += kAlphabet[bits >> pending & 63];
        }
    }
    if (pending) out += kAlphabet[bits << (6 - pending) & 63];
    return out;
}

std::string unpack(const std::string& text) {
    std::string out;
    unsigned bits = 0;
    int pending = 0;
    for (char c : text) {
        const char* at = strchr(kAlphabet, c);
        // strchr also finds the terminating zero, which would give the value 64, so a zero
        // character is excluded by itself. Line ends and the closing colon are not in the alphabet
        // and are skipped. Left-over bits at the end make no byte.
        if (!c || !at) continue;
        bits = bits << 6 | static_cast<unsigned>(at - kAlphabet);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out += static_cast<char>(bits >> pending & 0xFF);
        }
    }
    return out;
}

std::string crc_bytes(const std::string& section) {
    uint16_t crc = 0;
    for (unsigned char c : section) binhex_crc_update(&crc, c);
    // The update shifts the message through the register, so two zero bytes must follow to push
    // the last data bits through. The result is stored high byte first.
    binhex_crc_update(&crc, 0);
    binhex_crc_update(&crc, 0);
    return std::string{static_cast<char>(crc >> 8), static_cast<char>(crc & 0xFF)};
}

std::string escape_runs(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        out += c;
        // 0x90 followed by a count of zero means the byte itself. Runs are left unpacked, which is
        // still a valid stream.
        if (static_cast<unsigned char>(c) == 0x90) out += '\0';
    }
    return out;
}

class BinHex : public testing::Test {
protected:
    // The name matters because it ends up in the BinHex header. Both streams are binary so that no
    // line end is translated.
    std::string encode(const std::string& name, const std::string& data) {
        std::string in = dir.file(name), out = dir.file("enc.hqx");
        EXPECT_TRUE(write_file(in, data));
        FILE* output = fopen(out.c_str(), "wb");
        EXPECT_EQ(binhex_encode_file_to_stream(output, in.c_str()), 1);
        fclose(output);
        return read_file(out);
    }
    // Decodes the text into decoded.bin; the result code.
    int decode(const std::string& text) {
        std::string in = dir.file("msg.txt");
        EXPECT_TRUE(write_file(in, text));
        msgfile_handle handle = msgfile_open(in.c_str(), 0);
        // The decoder takes a writable path, since with its last argument set to 1 it puts the
        // name found in the header there.
        char path[MAX_PATH];
        strcpy(path, out_path.c_str());
        int result = binhex_decode_file(handle, path, 0);
        msgfile_close(handle);
        return result;
    }
    testsupport::ScratchDir dir{"hqx"};
    // Initialised from dir, so it must stay declared after it.
    std::string out_path = dir.file("decoded.bin");
};

TEST_F(BinHex, CrcOfTheStandardCheckString) {
    uint16_t crc = 0;
    for (char c : std::string("123456789")) binhex_crc_update(&crc, static_cast<uint8_t>(c));
    // The two zero bytes complete the CRC as in crc_bytes; without them the check value would not
    // come out.
    binhex_crc_update(&crc, 0);
    EXPECT_EQ(binhex_crc_update(&crc, 0), 0x31C3);
}

TEST_F(BinHex, RoundTripsAndEscapesTheRunMarker) {
    std::string data;
    // Each seventh byte is the run marker 0x90, so the escape is needed hundreds of times and
    // falls at changing places in the six-bit groups.
    for (int i = 0; i < 3000; ++i) data += static_cast<char>(i % 7 == 0 ? 0x90 : i * 13);
    std::string text = encode("report.doc", data);
    EXPECT_EQ(text.substr(0, 48), "(This file must be converted with BinHex 4.0)\n\n:");
    EXPECT_EQ(text.substr(text.size() - 3), ":\n\n");
    // The banner has 45 characters and two line ends, so the opening colon is at 47 and counts as
    // the first of the line's 64.
    EXPECT_EQ(text.find('\n', 48) - 47, 64u);  // lines of 64 characters

    std::string marker_file = encode("b.bin", "\x90");
    std::string layer = unpack(marker_file.substr(marker_file.find(':') + 1));
    EXPECT_NE(layer.find(std::string("\x90\x00", 2)), std::string::npos);

    EXPECT_EQ(decode("Subject: x\n\nSome text first.\n" + text), BINHEX_OK);
    EXPECT_EQ(read_file(out_path), data);

    msgfile_handle handle = msgfile_open(dir.file("msg.txt").c_str(), 0);
    char name[BINHEX_NAME_SIZE];
    // The resource length starts at 1 so that the expected 0 proves the call wrote it.
    uint32_t data_length = 0, resource_length = 1;
    EXPECT_EQ(binhex_read_header(handle, name, &data_length, &resource_length), 1);
    EXPECT_STREQ(name, "report.doc");
    EXPECT_EQ(data_length, 3000u);
    EXPECT_EQ(resource_length, 0u);
    msgfile_seek(handle, 0);
    // An empty path is accepted here because only the name is asked for.
    char only_name[MAX_PATH] = "";
    EXPECT_EQ(binhex_decode_file(handle, only_name, 1), BINHEX_OK);
    EXPECT_STREQ(only_name, "report.doc");
    msgfile_close(handle);
}

TEST_F(BinHex, DecodesRunsOfAnotherEncoder) {
    // "A", then 0x90 5: five A in all; a literal 0x90; then "B".
    std::string header = std::string("\x01x\x00TEXTttxt\x00\x00\x00\x00\x00\x07\x00\x00\x00\x00", 21);
    // The literal is split because B is a hexadecimal digit and would be read as part of the
    // escape.
    std::string content = "AAAAA\x90" "B";
    // The A is already written when its run is met, so a count of 5 adds four more. Content is 5 +
    // 1 + 1 = 7 bytes, the data length in the header, and its CRC covers the unpacked bytes.
    std::string raw = escape_runs(header + crc_bytes(header)) + "A\x90\x05\x90" + std::string(1, '\0') + "B" +
                      escape_runs(crc_bytes(content)) + std::string(3, '\0');
    EXPECT_EQ(decode("(This file must be converted with BinHex 4.0)\n\n:" + pack(raw) + ":\n"), BINHEX_OK);
    EXPECT_EQ(read_file(out_path), content);
}

TEST_F(BinHex, DamageCreatesNoFile) {
    std::string data(1000, 'd');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::string text = encode("data.bin", data);
    size_t start = text.find(':') + 1;

    std::string bad_header = text;
    // The fifth character holds the top six bits of the fourth byte, the first "t" of "data.bin".
    // It becomes zero while the length byte before it stays right, so the checksum has to notice.
    bad_header[start + 4] = bad_header[start + 4] == '!' ? '"' : '!';
    EXPECT_EQ(decode(bad_header), BINHEX_BAD_HEADER);
    EXPECT_FALSE(file_exists(out_path));

    std::string bad_data = text;
    size_t middle = start + 700;
    // Overwriting a line end would test something else. Offset 700 lies behind ten line ends, at
    // about byte 517 of the stream, well past the 30 header bytes and inside the data.
    ASSERT_NE(bad_data[middle], '\n');
    bad_data[middle] = bad_data[middle] == '!' ? '"' : '!';
    EXPECT_EQ(decode(bad_data), BINHEX_BAD_DATA);
    EXPECT_FALSE(file_exists(out_path));

    EXPECT_EQ(decode(text.substr(0, text.size() / 2)), BINHEX_BAD_DATA);  // cut short
    EXPECT_FALSE(file_exists(out_path));
}

TEST_F(BinHex, EmptyFilesMissingMarkersAndPaths) {
    std::string text = encode("empty.bin", "");
    EXPECT_EQ(decode(text), BINHEX_OK);
    EXPECT_FALSE(file_exists(out_path));  // an empty data fork makes no file

    EXPECT_EQ(decode("Subject: x\n\n(This file must be converted with something else)\n:abc:\n"), BINHEX_NOT_FOUND);

    msgfile_handle handle = msgfile_open(dir.file("msg.txt").c_str(), 0);
    char empty[4] = "";
    // msg.txt still holds the text without a usable banner, so this result also shows that the
    // path is checked before the search begins.
    EXPECT_EQ(binhex_decode_file(handle, empty, 0), BINHEX_NO_PATH);
    EXPECT_EQ(binhex_decode_file(handle, nullptr, 0), BINHEX_NO_PATH);
    msgfile_close(handle);

    FILE* output = fopen(dir.file("x.hqx").c_str(), "wb");
    EXPECT_EQ(binhex_encode_file_to_stream(output, dir.file("missing.bin").c_str()), 0);
    fclose(output);
}

TEST_F(BinHex, DecodesIntoAnOpenStream) {
    std::string text = encode("s.bin", "stream data");
    write_file(dir.file("msg.txt"), text);
    msgfile_handle handle = msgfile_open(dir.file("msg.txt").c_str(), 0);
    FILE* output = fopen(out_path.c_str(), "wb");
    EXPECT_EQ(binhex_decode_to_stream(handle, output), BINHEX_OK);
    // Closing first brings the buffered bytes to disk before the file is read back.
    fclose(output);
    msgfile_close(handle);
    EXPECT_EQ(read_file(out_path), "stream data");
}

}  // namespace
