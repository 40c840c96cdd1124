/*
 * Pins down the results of the library's small text helpers in ordinary and edge cases: tick
 * differences, packed numbers, address checks, field cutting, header parameters, searching and
 * stream text. Several tests are tables of inputs and wanted results that print the failing input.
 * The Cut functions change the string they are given, so their tests check both the piece returned
 * and what remains.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "antispam/lib/byte_stream.h"
#include "antispam/lib/text_utils.h"

using namespace skorvel;

namespace {

TEST(TickSpan, WrapsAndNeverGoesHugeBackwards) {
    // In the first row 0x100 ticks lead up to the wrap and 0x100 follow it, giving 512. In the
    // second the distance is 256 - 80 = 176, although time seems to run backwards.
    struct Case { uint32_t from, to, span; } cases[] = {
        {0xFFFFFF00u, 0x100u, 512},      // the counter wrapped
        {0x100u, 0x50u, 176},            // slightly backwards: small, positive
        {1234u, 1234u, 0},
        {10u, 25u, 15},
        {0x7FFFFFF0u, 0x10u, 0x7FFFFFE0u},  // old below 2^31: not a wrap
    };
    for (const auto& c : cases) EXPECT_EQ(TickSpan(c.from, c.to), c.span) << c.from << " -> " << c.to;
}

TEST(MilliTick, MovesForwardWithTime) {
    uint32_t start = MilliTick();
    Sleep(30);
    uint32_t span = TickSpan(start, MilliTick());
    // The tick counter can move in coarse steps, so a 30 ms sleep may measure a little less. The
    // upper bound leaves room for a busy machine and still catches a huge span.
    EXPECT_GE(span, 20u);
    EXPECT_LT(span, 5000u);
}

TEST(NumbersAsBytes, PackAndUnpack) {
    // The high byte comes first, whatever order the processor uses.
    EXPECT_EQ(PackWord(0x1234), std::string("\x12\x34", 2));
    EXPECT_EQ(PackLong(0x01020304), std::string("\x01\x02\x03\x04", 4));
    std::string text("\xAB\xCD\xEF", 3);
    // Positions count from 1: position 1 reads AB CD and position 2 reads CD EF. A position
    // without two bytes to read gives 0 instead of an error.
    EXPECT_EQ(UnpackWord(text, 1), 0xABCD);
    EXPECT_EQ(UnpackWord(text, 2), 0xCDEF);
    EXPECT_EQ(UnpackWord(text, 3), 0);  // only one byte left
    EXPECT_EQ(UnpackWord(text, 0), 0);
}

TEST(NumbersAsBytes, BinaryText) {
    // The second argument is a minimum width: 5 in width 8 gains five zeros, while 255 in width 4
    // keeps all eight digits.
    EXPECT_EQ(ToBinaryText(0, 0), "0");
    EXPECT_EQ(ToBinaryText(5, 0), "101");
    EXPECT_EQ(ToBinaryText(5, 8), "00000101");
    EXPECT_EQ(ToBinaryText(255, 4), "11111111");
    // Reading stops at the first character that is not a binary digit, so "1012" is read as 101,
    // which is 5.
    EXPECT_EQ(FromBinaryText("1012"), 5u);
    EXPECT_EQ(FromBinaryText(""), 0u);
    EXPECT_EQ(FromBinaryText("x1"), 0u);
    EXPECT_EQ(FromBinaryText(std::string(32, '1')), 0xFFFFFFFFu);
}

TEST(AddressTests, IPv4) {
    // Blanks may surround an octet but not split it, which is why "2 5" is refused below.
    struct Case { const char* text; bool ok; } cases[] = {
        {"10.0.0.1", true}, {" 10.0.0.1 ", true}, {"10 . 0 .0. 1", true}, {"255.255.255.255", true},
        {"256.1.1.1", false}, {"a.1.1.1", false}, {"", false}, {"1.2.3", false}, {"1.2.3.4.5", false},
        {"1..2.3", false}, {"1.2.3.-4", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsIPv4Text(c.text), c.ok) << '"' << c.text << '"';
    EXPECT_TRUE(IsOctetText("007"));
    EXPECT_FALSE(IsOctetText("2 5"));
}

TEST(AddressTests, IPv6) {
    // The accepted form is narrower than the full IPv6 notation: a text ending in "::" or in a
    // dotted IPv4 part is refused, and the zone after % has to be numeric.
    struct Case { const char* text; bool ok; } cases[] = {
        {"::1", true}, {"fe80::1%2", true}, {"2001:db8::ff00:42:8329", true},
        {"1:2:3:4:5:6:7:8", true}, {"FFFF::0000", true},
        {"::", false}, {"1::", false}, {"1:2:3:4:5:6:7:8:9", false}, {"::1.2.3.4", false},
        {"1::2::3", false}, {"12345::1", false}, {"g::1", false}, {"fe80::1%x", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsIPv6Text(c.text), c.ok) << '"' << c.text << '"';
}

TEST(AddressTests, IPv4ToBytes) {
    EXPECT_EQ(IPv4ToBytes("192.168.1.20"), std::string("\xC0\xA8\x01\x14", 4));
    // Converts without validating: 300 is 0x12C and keeps 0x2C, "x" becomes 0, and the absent
    // fourth part becomes 0.
    EXPECT_EQ(IPv4ToBytes("300.x.1"), std::string("\x2C\x00\x01\x00", 4));  // low byte; unreadable 0
}

TEST(Cutting, BeforeAfterAndFields) {
    // Without the separator both functions return the whole text, so equal results mean that
    // nothing was split.
    EXPECT_EQ(TextBefore("abc", "x"), "abc");
    EXPECT_EQ(TextAfter("abc", "x"), "abc");
    EXPECT_EQ(TextBefore("a::b::c", "::"), "a");
    EXPECT_EQ(TextAfter("a::b::c", "::"), "b::c");

    std::string value = "abc";
    EXPECT_EQ(CutField(value, "x"), "abc");
    EXPECT_EQ(value, "");
    value = " a , b , c ";
    // Both the piece and the remainder are trimmed at their ends; the blank before the second
    // comma lies inside the remainder and stays.
    EXPECT_EQ(CutFieldTrimmed(value, ","), "a");
    EXPECT_EQ(value, "b , c");
    // Neighbouring separators enclose an empty field. An empty result therefore does not mean the
    // end; the loop's test has to be on the remaining value.
    value = "a,,b";
    EXPECT_EQ(CutField(value, ","), "a");
    EXPECT_EQ(CutField(value, ","), "");
    EXPECT_EQ(value, "b");
}

TEST(Cutting, QuotedFieldsKeepTheirQuotes) {
    std::string value = "name=\"a;b\"; size=3";
    // The semicolon between the quotes does not cut. Nothing is trimmed here, so the blank before
    // size stays in the remainder.
    EXPECT_EQ(CutFieldQuoted(value, ";", '"'), "name=\"a;b\"");
    EXPECT_EQ(value, " size=3");
    EXPECT_EQ(CutFieldQuoted(value, ";", '"'), " size=3");
    EXPECT_EQ(value, "");
    // A quote that is never closed protects everything after it, so the whole value comes back as
    // one field.
    value = "\"open;never closed";
    EXPECT_EQ(CutFieldQuoted(value, ";", '"'), "\"open;never closed");
    EXPECT_EQ(value, "");
}

TEST(Cutting, Trimming) {
    EXPECT_EQ(TrimSpaces("  a b \t"), "a b \t");  // blanks only
    EXPECT_EQ(TrimLeadingSpaces("  a "), "a ");
    EXPECT_EQ(TrimTrailingSpaces("  a "), "  a");
    // The explicit length of 7 carries the zero byte and the line feed into the string; a plain
    // literal would end before them.
    EXPECT_EQ(TrimWhitespace(std::string("\t\r a \x00\n", 7)), "a");
}

TEST(Cutting, AngleAddress) {
    EXPECT_EQ(AngleAddress("\"Ann Other\" <ann@example.org>"), "ann@example.org");
    EXPECT_EQ(AngleAddress("  bob@example.org "), "bob@example.org");
}

TEST(HeaderParameter, Cases) {
    // An attribute such as name* is not taken for name, a parameter without "=" gives the same
    // empty text as a missing one, and a doubled quote inside a quoted value stands for one quote.
    struct Case { const char* value; const char* name; const char* want; } cases[] = {
        {"text/plain; charset=\"utf-8\"", "CHARSET", "utf-8"},
        {"text/plain; Charset=\"utf-8\"", "charset", "utf-8"},
        {"attachment; name*=x; name=y", "name", "y"},
        {"text/plain; charset", "charset", ""},
        {"text/plain; charset = iso-8859-2 ; format=flowed", "charset", "iso-8859-2"},
        {"multipart/mixed; boundary=\"a;b=c\"; x=1", "boundary", "a;b=c"},
        {"text/plain; name=\"say \"\"hi\"\".txt\"", "name", "say \"hi\".txt"},
        {"text/plain", "charset", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HeaderParameter(c.value, c.name), c.want) << c.value;
}

TEST(Unquote, Cases) {
    EXPECT_EQ(Unquote("", '"'), "");
    EXPECT_EQ(Unquote("\"\"", '"'), "");
    EXPECT_EQ(Unquote("\"a\"\"b\"", '"'), "a\"b");
    // Quotes are removed wherever they stand, not just around the whole text.
    EXPECT_EQ(Unquote("x\"y z\"w", '"'), "xy zw");
    EXPECT_EQ(Unquote("plain", '"'), "plain");
}

TEST(Searching, ReplaceAll) {
    // The scan goes from left to right and does not look again at what it replaced: the first two
    // letters become b, and the last a is left.
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("a.b.c", ".", ""), "abc");
    EXPECT_EQ(ReplaceAll("", "a", "b"), "");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(Searching, Positions) {
    // Positions count from 1 and 0 means not found. The whole match must lie within the limit: the
    // "; " at 2 occupies 2 and 3, so limit 4 finds it and limit 2 does not.
    EXPECT_EQ(LastPosUpTo("; ", "a; b; c", 4), 2);
    EXPECT_EQ(LastPosUpTo("; ", "a; b; c", 6), 5);
    EXPECT_EQ(LastPosUpTo("; ", "a; b; c", 2), 0);
    EXPECT_EQ(LastPosUpTo("; ", "a; b; c", 100), 5);
    EXPECT_EQ(FindFrom("b", "abcb", 0), 2);
    EXPECT_EQ(FindFrom("b", "abcb", 3), 4);
    EXPECT_EQ(FindFrom("", "abc", 1), 0);
    EXPECT_EQ(FindFrom("x", "abc", 1), 0);
    EXPECT_EQ(CountChar("a,b,,c", ','), 3);
}

TEST(Searching, FindLineBreak) {
    struct Case { std::string value; int at; std::string end; } cases[] = {
        {"ab\r\ncd", 3, "\r\n"}, {"ab\n\rcd", 3, "\n\r"}, {"ab\ncd", 3, "\n"},
        {"ab\r\rcd", 3, "\r"},   {"abcd", -1, ""},        {"\n", 1, "\n"},
    };
    for (const auto& c : cases) {
        // Starts with junk to prove that end is cleared when no break is found.
        std::string end = "junk";
        EXPECT_EQ(FindLineBreak(c.value, end), c.at);
        EXPECT_EQ(end, c.end);
    }
}

TEST(Streams, ReadAndWriteAtThePosition) {
    TByteStream stream;
    WriteStreamText(stream, std::string("ab\0cd", 5));
    // Stream positions count from 0, unlike the text positions above, so this is the "b". The
    // reads then move on: three bytes first, then the single "d" left.
    stream.SetPosition(1);
    EXPECT_EQ(ReadStreamText(stream, 3), std::string("b\0c", 3));
    EXPECT_EQ(ReadStreamText(stream, 10), "d");  // as long as what was there
    EXPECT_EQ(ReadStreamText(stream, 10), "");
}

}  // namespace
