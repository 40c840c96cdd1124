/*
 * Checks case folding for code page 437 text, and the search and removal functions that ignore
 * case. Expected values are written as raw byte codes, so the tests do not depend on the encoding
 * of the source.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/text/case_fold.h"

namespace {

TEST(UpcaseCharExt, FoldsAsciiAndCodePage437Letters) {
    struct pair {
        unsigned char in, out;
    };
    // Letters with an accented capital in the code page map to it, such as 0x84 to 0x8E; those
    // without one fall back to the plain letter, such as 0x8A to 'E'. Capitals, digits and signs
    // stay as they are.
    const pair pairs[] = {
        {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'{', '{'},   {'1', '1'},   {0, 0},
        {' ', ' '},   {0x84, 0x8E}, {0x82, 0x90}, {0x94, 0x99}, {0x81, 0x9A}, {0xA4, 0xA5},
        {0x87, 0x80}, {0x86, 0x8F}, {0x91, 0x92}, {0x8A, 'E'},  {0x85, 'A'},  {0xA0, 'A'},
        {0x83, 'A'},  {0x8C, 'I'},  {0x93, 'O'},  {0x98, 'Y'},  {0xA3, 'U'},  {0x8E, 0x8E},
        {0xE1, 0xE1}, {0xFF, 0xFF}, {0x7F, 0x7F},
    };
    for (const pair& p : pairs) {
        EXPECT_EQ(upcase_char_ext(p.in), p.out) << "character 0x" << std::hex << int(p.in);
    }
}

TEST(FindTextNocase, MatchesAcrossCaseAndAccents) {
    // The result is a pointer into this text: the month starts at index 3 and the year at index 8.
    const char* text = "IM M\x8ERZ 2026";
    EXPECT_EQ(find_text_nocase(text, "m\x84rz"), text + 3);
    EXPECT_EQ(find_text_nocase(text, "2026"), text + 8);
    EXPECT_EQ(find_text_nocase(text, ""), text);
    EXPECT_EQ(find_text_nocase(text, "april"), nullptr);
    EXPECT_EQ(find_text_nocase("ab", "abc"), nullptr);
    const char* empty = "";
    EXPECT_EQ(find_text_nocase(empty, ""), empty);
}

TEST(RemoveAllOccurrences, CopiesOrRewritesInPlace) {
    char out[64];
    char text[] = "Re: RE: re: Hello";
    // With 0 as the last argument case is ignored and all three prefixes go; with 1 only the exact
    // "re: " goes.
    EXPECT_STREQ(remove_all_occurrences(out, text, "re: ", 0), "Hello");
    EXPECT_STREQ(text, "Re: RE: re: Hello");  // the source stays
    EXPECT_STREQ(remove_all_occurrences(out, text, "re: ", 1), "Re: RE: Hello");

    char overlapping[] = "aaaaa";
    // A null target means in place. Two pairs are removed from the five letters and one letter is
    // left.
    EXPECT_STREQ(remove_all_occurrences(nullptr, overlapping, "aa", 1), "a");
    char nothing[] = "keep";
    EXPECT_STREQ(remove_all_occurrences(nothing, nothing, "", 0), "keep");

    // In place there is no length limit.
    std::string long_text;
    for (int i = 0; i < 600; i++) long_text += "x-";
    std::string buffer = long_text;
    remove_all_occurrences(nullptr, buffer.data(), "-", 1);
    // Read through c_str because the string object still has its old size of 1200; the new
    // terminator comes after 600 characters.
    EXPECT_EQ(std::string(buffer.c_str()), std::string(600, 'x'));
}

}  // namespace
