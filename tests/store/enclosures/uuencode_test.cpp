/*
 * Checks uuencoding by sending bytes through a file, the encoder, a message file and the decoder,
 * and by comparing a few texts worked out by hand. The fixture's two helpers are each other's
 * inverse, apart from the text a test may put around the encoded block. Decoding also returns
 * whatever was written, along with the result code.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mailcore/store/enclosures/uuencode.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

class Uuencode : public testing::Test {
protected:
    std::string encode(const std::string& data) {
        std::string in = dir.file("file.bin"), out = dir.file("enc.txt");
        EXPECT_TRUE(write_file(in, data));
        FILE* output = fopen(out.c_str(), "wb");
        uuencode_file_to_stream(output, in.c_str());
        fclose(output);
        return read_file(out);
    }
    // Result and output of decoding the text.
    std::pair<int, std::string> decode(const std::string& text) {
        std::string in = dir.file("msg.txt"), out = dir.file("dec.bin");
        EXPECT_TRUE(write_file(in, text));
        msgfile_handle handle = msgfile_open(in.c_str(), 0);
        FILE* output = fopen(out.c_str(), "wb");
        int result = uudecode_to_stream(handle, output);
        fclose(output);
        msgfile_close(handle);
        return {result, read_file(out)};
    }
    testsupport::ScratchDir dir{"uu"};
};

TEST_F(Uuencode, RoundTrips) {
    // A full line carries 45 bytes, so 44, 45 and 46 lie around the step to a second line, and 0
    // leaves just the closing lines.
    for (size_t size : {0u, 1u, 44u, 45u, 46u, 200u}) {
        std::string data;
        for (size_t i = 0; i < size; ++i) data += static_cast<char>(i * 37 + 11);
        std::string text = encode(data);
        EXPECT_EQ(text.substr(0, 19), "begin 660 file.bin\n");
        EXPECT_EQ(text.substr(text.size() - 6), "`\nend\n");
        // The begin line is 19 characters long and has spaces of its own, so the search starts
        // behind it.
        EXPECT_EQ(text.find(' ', 19), std::string::npos) << "zero values are written as grave accents";
        auto [result, decoded] = decode("Subject: x\n\nintro\n" + text + "after\n");
        EXPECT_EQ(result, 1) << size;
        EXPECT_EQ(decoded, data) << size;
    }
}

TEST_F(Uuencode, KnownTextAndEnds) {
    // "#" is the length 3 plus 32. The 24 bits of "Cat" split into 16, 54, 5 and 52, which plus 32
    // are "0V%T".
    EXPECT_EQ(encode("Cat"), "begin 660 file.bin\n#0V%T\n`\nend\n");
    EXPECT_EQ(decode("BEGIN 644 x\r\n#0V%T\r\nEND\r\n"), std::make_pair(1, std::string("Cat")));
    EXPECT_EQ(decode("no begin line\n#0V%T\n").first, 0);
    EXPECT_EQ(decode("begin 644 x\n#0V%T\n").first, 0);  // the data ends before "end"

    // The encode helper would create its input, so the missing file is tried directly. Not even a
    // begin line may be written for it.
    FILE* output = fopen(dir.file("none.txt").c_str(), "wb");
    uuencode_file_to_stream(output, dir.file("missing.bin").c_str());
    fclose(output);
    EXPECT_EQ(read_file(dir.file("none.txt")), "");
}

}  // namespace
