/*
 * Exercises the base64 and quoted-printable coders and the recognition of boundary lines, on
 * strings, on open streams and on whole files. Stream decoders read from a message handle and
 * write to a FILE, and may be given a charset table for 8-bit results and a boundary at which to
 * stop. Output written before a failure is kept, so the tests check result and output together.
 * The stream and file tests go through real files in the fixture's scratch folder.
 */
#include <cstdio>
#include <string>

#include "mailcore/store/mime/base64.h"
#include "mailcore/store/mime/boundary.h"
#include "mailcore/store/mime/charset_tables.h"
#include "mailcore/store/mime/quoted_printable.h"
#include "mime_fixture.h"

namespace {

using testsupport::read_file;

class Codecs : public MimeTest {
protected:
    // Runs a stream decoder over the message text; its result and output.
    template <typename Decoder>
    std::pair<int, std::string> decode(const std::string& message, Decoder decoder) {
        msgfile_handle handle = msgfile_open(make("in.txt", message).c_str(), 0);
        std::string out = dir.file("out.bin");
        FILE* output = fopen(out.c_str(), "wb");
        int result = decoder(handle, output);
        // The output has to be closed before it is read back, or bytes still in the stdio buffer
        // would be missing.
        fclose(output);
        msgfile_close(handle);
        return {result, read_file(out)};
    }
};

TEST_F(Codecs, Base64Vectors) {
    // RFC 4648, section 10.
    const char* vectors[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
                                {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (auto& v : vectors) {
        char encoded[16];
        EXPECT_EQ(encode_base64(encoded, v[0], static_cast<int>(strlen(v[0]))), 1);
        EXPECT_STREQ(encoded, v[1]);
        char decoded[16];
        EXPECT_EQ(decode_base64_text(decoded, v[1], nullptr), 1);
        EXPECT_STREQ(decoded, v[0]);
    }
    char decoded[32];
    EXPECT_EQ(decode_base64_text(decoded, "Zm9v\r\nYmFy", nullptr), 1);
    EXPECT_STREQ(decoded, "foobar");
    // The result is 0, yet the one whole group before the cut has been decoded and terminated.
    EXPECT_EQ(decode_base64_text(decoded, "Zm9vYm", nullptr), 0);  // cut inside a group
    EXPECT_STREQ(decoded, "foo");
    // An 8-bit result goes through the table: the euro sign of ISO-8859-15.
    EXPECT_EQ(decode_base64_text(decoded, "pA==", charset_table("ISO-8859-15")), 1);
    // The text pA== decodes to the single byte A4, which the table maps to 80.
    EXPECT_STREQ(decoded, "\x80");
}

TEST_F(Codecs, Base64StreamsRoundTripInLinesOf72) {
    std::string data;
    // Stepping by 7 runs through all 256 byte values before repeating, so 300 bytes include each
    // value, NUL and line ends among them.
    for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 7);
    std::string in = make("data.bin", data), encoded = dir.file("enc.txt");
    // Both files are opened in binary mode: otherwise the C library would turn LF into CR LF and
    // the sizes below would not hold.
    FILE* input = fopen(in.c_str(), "rb");
    FILE* output = fopen(encoded.c_str(), "wb");
    EXPECT_EQ(base64_encode_stream(input, output), 1);
    fclose(input);
    fclose(output);
    std::string text = read_file(encoded);
    EXPECT_EQ(text.substr(72, 1), "\n");
    // 300 bytes make 400 characters; at 72 to a line that is 360 in full lines and 40 in the last,
    // plus 6 line ends.
    EXPECT_EQ(text.size(), 400u + 6u);  // 100 groups, 5 full lines and one partial
    EXPECT_EQ(text.back(), '\n');

    auto [result, decoded] =
        decode(text, [](msgfile_handle h, FILE* out) { return base64_decode_stream(h, out, nullptr, nullptr); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(decoded, data);
}

TEST_F(Codecs, Base64StreamEnds) {
    // A result of 1 needs an orderly end, such as the given boundary or padding. A line that
    // starts with a dash but is not the boundary gives 0, as does a group left unfinished.
    struct stream_case {
        const char* message;
        const char* boundary;
        int result;
        const char* output;
    } cases[] = {
        {"Zm9v\nYmFy\n--b\nZm9v\n", "b", 1, "foobar"},         // stops at the boundary
        {"Zm9v\n--b--  \n", "b", 1, "foo"},                     // closing line
        {"Zm9v\n-not a boundary\nZm9v\n", "b", 0, "foo"},
        {"Zm9vYm", nullptr, 0, "foo"},                           // cut in a group
        {"Zm8=\nIGNORED", nullptr, 1, "fo"},                     // padding ends the data
        {"Zm9v\n--b\n", nullptr, 0, "foo"},                      // no boundary given: an unfinished group
    };
    for (const stream_case& c : cases) {
        auto [result, decoded] = decode(c.message, [&](msgfile_handle h, FILE* out) {
            return base64_decode_stream(h, out, nullptr, c.boundary);
        });
        EXPECT_EQ(result, c.result) << c.message;
        EXPECT_EQ(decoded, c.output) << c.message;
    }
}

TEST_F(Codecs, Base64PartsRoundTrip) {
    // The length is given because the data holds a NUL, at which a plain C string would end.
    std::string data("part\x00\x90\xff data", 12);
    std::string in = make("p.bin", data), message = make("m.txt", "Subject: x\r\n");
    // Appending takes the complete separator line, dashes included, whereas decoding takes the
    // bare boundary and puts up with a line end after it.
    EXPECT_EQ(append_base64_part(in.c_str(), message.c_str(), "--XYZ"), 1);
    // The 12 bytes of header are followed by a blank line of 2 and the separator line of 7, which
    // makes 21.
    EXPECT_EQ(read_file(message).substr(0, 21), "Subject: x\r\n\r\n--XYZ\r\n");
    std::string out = dir.file("decoded.bin");
    EXPECT_EQ(decode_base64_part(message.c_str(), out.c_str(), "XYZ\n"), 1);
    EXPECT_EQ(read_file(out), data);
    EXPECT_EQ(decode_base64_part(message.c_str(), out.c_str(), "OTHER"), 0);  // no such boundary
    // The earlier decode had left this file, so a failed search for the boundary also removes old
    // output.
    EXPECT_FALSE(testsupport::file_exists(out));
    EXPECT_EQ(decode_base64_part(dir.file("none").c_str(), out.c_str(), nullptr), -1);
    EXPECT_EQ(append_base64_part(dir.file("none").c_str(), message.c_str(), nullptr), -1);
    // The codes tell the two files apart: -1 when the input can't be opened, -2 when the message
    // to append to can't.
    EXPECT_EQ(append_base64_part(in.c_str(), dir.file("no\\dir\\x").c_str(), nullptr), -2);
}

TEST_F(Codecs, QuotedPrintableDecoding) {
    auto run = [&](const char* message, const unsigned char* table, const char* boundary) {
        return decode(message, [&](msgfile_handle h, FILE* out) { return qp_decode_stream(h, out, table, boundary); })
            .second;
    };
    // An equals sign at the end of a line joins it to the next, with LF or CR LF alike, and hex
    // digits may be lower case.
    EXPECT_EQ(run("caf=E9 soft=\nbreak =3d x=\r\nend=\n", nullptr, nullptr), "caf\xE9 softbreak = xend");
    EXPECT_EQ(run("a=ZZ b=4\n", nullptr, nullptr), "a=ZZ b=4\n");  // not hex: copied
    // The line end before the boundary stays in the output, and the A4 after the boundary is not
    // reached.
    EXPECT_EQ(run("=A4uro\n--b\n=A4\n", charset_table("ISO-8859-15"), "b"), "\x80uro\n");
    EXPECT_EQ(run("=A9koda\n", charset_table("ISO-8859-2"), nullptr), "\x8Akoda\n");
    std::string long_line(5000, 'q');  // no line of any length is cut
    EXPECT_EQ(run((long_line + "=41\n").c_str(), nullptr, nullptr), long_line + "A\n");
}

TEST_F(Codecs, QuotedPrintableEncoding) {
    std::string out = dir.file("qp.txt");
    FILE* output = fopen(out.c_str(), "wb");
    std::string plain(80, 'x');
    // The result is the column reached on the last output line: 80 characters are split into 74
    // with a soft break and 6 more, hence 6. A text that ends in a line end gives 0.
    EXPECT_EQ(qp_encode_text(output, plain.c_str(), 0, nullptr), 6);
    EXPECT_EQ(qp_encode_text(output, "\na=b \x80\n", 0, charset_table("ISO-8859-15")), 0);
    EXPECT_EQ(qp_encode_text(output, "\x80", 0, nullptr), 1);
    fclose(output);
    // The table is used in reverse here, 80 back to A4. Bytes above 7F are written as they are;
    // the equals sign is escaped.
    EXPECT_EQ(read_file(out), std::string(74, 'x') + "=\n" + std::string(6, 'x') + "\na=3Db =A4\n\x80");
}

TEST_F(Codecs, BoundaryLines) {
    // Case counts, and the name has to end there or be followed by white space. After a separator
    // other text may follow, but after the closing dashes only white space may.
    struct boundary_case {
        const char* line;
        int match;
    } cases[] = {
        {"--b", BOUNDARY_SEPARATOR},   {"--b\n", BOUNDARY_SEPARATOR}, {"--b junk", BOUNDARY_SEPARATOR},
        {"--bx", BOUNDARY_NONE},       {"--B", BOUNDARY_NONE},        {"-b", BOUNDARY_NONE},
        {"--b--", BOUNDARY_CLOSING},   {"--b--  \t\n", BOUNDARY_CLOSING}, {"--b--x", BOUNDARY_NONE},
    };
    for (const boundary_case& c : cases) EXPECT_EQ(match_boundary_line("b", c.line), c.match) << c.line;
    // An empty boundary matches nothing; otherwise a bare line of two dashes would end a part.
    EXPECT_EQ(match_boundary_line("", "--"), BOUNDARY_NONE);
}

}  // namespace
