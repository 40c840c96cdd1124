#include <gtest/gtest.h>

#include "antispam/lib/transfer_codings.h"

using namespace skorvel;

namespace {

std::string AllBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

TEST(QuotedPrintable, Decode) {
    struct Case { std::string in, out; } cases[] = {
        {"caf=E9", "caf\xE9"},
        {"caf=e9", "caf\xE9"},             // lower-case digits too
        {"end=", "end"},                   // a lone "=" at the end is dropped
        {"end=4", "end"},                  // so is "=" with one digit
        {"a=4xb", "a=4xb"},                // not an escape: passed through
        {"a==41", "a=A"},
        {"soft=\r\nbreak", "softbreak"},
        {"soft=\nbreak", "softbreak"},
        {"soft=\n\rbreak", "softbreak"},
        {"soft=\rbreak", "softbreak"},
        {"line one=\r\n", "line one"},
        {"keep\r\nhard", "keep\r\nhard"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedPrintableDecode(c.in), c.out) << c.in;
}

TEST(QuotedPrintable, EncodeEscapesControlsEqualsAndHighBytes) {
    EXPECT_EQ(QuotedPrintableEncode("a\tb c=d\xE9\x7F"), "a=09b c=3Dd=E9=7F");
    EXPECT_EQ(QuotedPrintableDecode(QuotedPrintableEncode(AllBytes())), AllBytes());
}

TEST(Base64, DecodeIsTolerant) {
    EXPECT_EQ(Base64Decode("SGVsbG8sIHdvcmxkIQ=="), "Hello, world!");
    EXPECT_EQ(Base64Decode("SGVsbG8s\r\nIHdvcmxk\r\nIQ=="), "Hello, world!");
    EXPECT_EQ(Base64Decode("SGV sbG8\xC3\xA9sIHdv!cmxkIQ"), "Hello, world!");
    EXPECT_EQ(Base64Decode("QUJD").size(), 3u);
    EXPECT_EQ(Base64Decode("QUJDR").size(), 3u);  // a fifth character alone is dropped
    EXPECT_EQ(Base64Decode(""), "");
}

TEST(Base64, EncodeAndRoundTrip) {
    EXPECT_EQ(Base64Encode("a"), "YQ==");
    EXPECT_EQ(Base64Encode("ab"), "YWI=");
    EXPECT_EQ(Base64Encode("abc"), "YWJj");
    EXPECT_EQ(Base64Decode(Base64Encode(AllBytes())), AllBytes());
    EXPECT_EQ(Base64Encode(std::string(1, '\xFB') + "\xFF"), "+/8=");
}

TEST(ImapBase64, UsesCommaAndKeepsPadding) {
    EXPECT_EQ(ImapBase64Encode(std::string(1, '\xFB') + "\xFF"), "+,8=");
    EXPECT_EQ(ImapBase64Decode("+,8="), std::string(1, '\xFB') + "\xFF");
    EXPECT_EQ(ImapBase64Decode(ImapBase64Encode(AllBytes())), AllBytes());
}

TEST(DecodeQuartets, EndValueAndUnknownBytes) {
    // Past the end of the text counts as the pad: "YQ" gives one byte.
    EXPECT_EQ(DecodeQuartets("YQ", Base64Alphabet), "a");
    EXPECT_EQ(DecodeQuartets("YWI", Base64Alphabet), "ab");
    // A byte outside the alphabet counts as 0.
    EXPECT_EQ(DecodeQuartets("Y!==", Base64Alphabet), "`");
}

TEST(UuEncode, LineDecode) {
    // "Cat" as uuencode writes it, with a backtick or a blank for zero bits.
    EXPECT_EQ(UuLineDecode("#0V%T"), "Cat");
    EXPECT_EQ(UuLineDecode("%2&5L;&\\`"), "Hello");
    EXPECT_EQ(UuLineDecode("%2&5L;&\\ "), "Hello");
    EXPECT_EQ(UuLineDecode("%2&5L;&\\"), "Hello");  // short line: padded with blanks
    struct Skipped { const char* line; } skipped[] = {
        {""}, {"   "}, {"end"}, {"begin 644 cat.txt"}, {"BEGIN 644 CAT.TXT"}, {"table"}, {"`"}, {" #0V%T"},
    };
    for (const auto& s : skipped) EXPECT_EQ(UuLineDecode(s.line), "") << s.line;
}

TEST(XxEncode, LineDecodeAndTableLinesAreData) {
    EXPECT_EQ(XxLineDecode("-ME"), "a");  // length 1; 0x61 is the values 24 and 16
    EXPECT_EQ(XxLineDecode("-ME++"), "a");
    EXPECT_EQ(XxLineDecode("end"), "");
    EXPECT_EQ(XxLineDecode("begin 644 x"), "");
    EXPECT_NE(XxLineDecode("table"), "");
}

}  // namespace
