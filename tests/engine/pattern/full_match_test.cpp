/*
 * Checks the pattern dialect in which "/" introduces an option or a special match. The tables run
 * through match_pattern_nocase, so they start with case ignored and must match the text to its
 * end. The tests after them call match_pattern_full directly, to check the reported position and
 * the starting flags.
 */
#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/pattern/match.h"

namespace {

struct full_case {
    const char* pattern;
    const char* text;
    int expected;
};

// Spells out line breaks and tabs, so that a failure message stays on one line and shows which of
// them the text held.
std::string shown(const char* s) {
    std::string out;
    for (; *s; s++) {
        if (*s == '\n') out += "\\n";
        else if (*s == '\r') out += "\\r";
        else if (*s == '\t') out += "\\t";
        else out += *s;
    }
    return out;
}

class FullMatch : public testing::TestWithParam<full_case> {};

TEST_P(FullMatch, MatchesTheWholeText) {
    const full_case& c = GetParam();
    EXPECT_EQ(match_pattern_nocase(c.pattern, c.text), c.expected)
        << "pattern \"" << shown(c.pattern) << "\" text \"" << shown(c.text) << "\"";
}

// "/C" turns case on from that point and "/c" turns it off again, so "/CA/cb" takes "AB". Classes
// compare exactly even while case is ignored, which is why "[a-c]x" refuses "Bx".
INSTANTIATE_TEST_SUITE_P(
    Case, FullMatch,
    testing::Values(full_case{"ABC", "abc", 1},
                    full_case{"/CAbc", "abc", 0},
                    full_case{"/CAbc", "Abc", 1},
                    full_case{"/cAbc", "Abc", 1},
                    full_case{"/CA/cb", "AB", 1},
                    full_case{"/Ca+", "aA", 0},
                    full_case{"a+", "aA", 1},
                    full_case{"[a-c]x", "Bx", 0}));

// A second "/s" switches the first one off: "/sa/sbc" passes the blank after "a" but not the one
// between "b" and "c". "/w" accepts no blanks at all, whereas "/W" needs at least one, and both
// count line breaks as blanks.
INSTANTIATE_TEST_SUITE_P(
    Blanks, FullMatch,
    testing::Values(full_case{"/sabc", "a b\tc", 1},
                    full_case{"abc", "a b c", 0},
                    full_case{"/sa/sbc", "a bc", 1},
                    full_case{"/sa/sbc", "a b c", 0},
                    full_case{"a/wb", "ab", 1},
                    full_case{"a/wb", "a \r\n\tb", 1},
                    full_case{"a/Wb", "ab", 0},
                    full_case{"a/Wb", "a \r\n\tb", 1}));

// "/n" lets the text's line breaks be passed over and "/N" does so for the end of "abc\r\n". A
// repeat carries on across them under "/n", but "?" can still take a line break as its character.
INSTANTIATE_TEST_SUITE_P(
    LineBreaks, FullMatch,
    testing::Values(full_case{"/nabc", "a\r\nbc", 1},
                    full_case{"abc", "a\nbc", 0},
                    full_case{"/Nabc", "abc\r\n", 1},
                    full_case{"/nab[c]", "ab\r\n", 0},
                    full_case{"/nab[c]", "ab\nc", 1},
                    full_case{"/na+", "a\na\r\na", 1},
                    full_case{"a+", "a\na", 0},
                    full_case{"/n?", "\n", 1}));

INSTANTIATE_TEST_SUITE_P(
    Punctuation, FullMatch,
    testing::Values(full_case{"/xhello", "h.e-l l'o", 1},
                    full_case{"/xa@b", "a@b", 0},  // the text "@" is passed over
                    full_case{"/Xa@b", "a-@b", 1},
                    full_case{"/Xa|b!", "a|b!", 1},
                    full_case{"/Xab", "a.b", 1}));

// "/b" and "/B" hold at the ends of the text as well as next to blanks and punctuation.
// "concatenate" fails on both sides, "bobcat" at the start and "cats" at the end.
INSTANTIATE_TEST_SUITE_P(
    WordBounds, FullMatch,
    testing::Values(full_case{"*/bcat/B*", "the cat sat", 1},
                    full_case{"*/bcat/B*", "concatenate", 0},
                    full_case{"*/bcat/B*", "bobcat", 0},
                    full_case{"*/bcat/B*", "a (cat)", 1},
                    full_case{"*/bcat/B", "a cat", 1},  // the end of the text ends a word
                    full_case{"/bcat/B*", "cat, dog", 1},
                    full_case{"/bcat/B*", "cats", 0},
                    full_case{"/xcat/Bdog", "cat~ dog", 1},  // "~" passed over, then the blank
                    full_case{"cat/Bdog", "cat~ dog", 0}));

// At the end of the text, options and matches that can be empty still succeed, while "/b", "/W"
// and "/h" fail there. A "/" with no letter after it makes the whole pattern fail.
INSTANTIATE_TEST_SUITE_P(
    Options, FullMatch,
    testing::Values(full_case{"a//b", "a/b", 1},
                    full_case{"a/qb", "ab", 1},  // an unknown letter does nothing
                    full_case{"a/", "ab", 0},    // a "/" without a letter
                    full_case{"abc/", "abc", 0},
                    full_case{"", "", 1},
                    full_case{"/s/B/w/c/C/n/N/x/X*", "", 1},
                    full_case{"abc/s/B/w/x", "abc", 1},
                    full_case{"abc/b", "abc", 0},
                    full_case{"abc/W", "abc", 0},
                    full_case{"abc/h", "abc", 0},
                    full_case{"abc*", "abc", 1},
                    full_case{"abc?", "abc", 0}));

TEST(MatchPatternFull, ReportsThePositionOfSlashH) {
    const char* text = "Subject: hello world";
    const char* position = nullptr;
    EXPECT_EQ(match_pattern_full("subject:/w/h*", text, &position, PM_NOCASE), 1);
    // "Subject:" takes offsets 0 to 7 and "/w" takes the blank at 8, so "/h" stands at 9.
    EXPECT_EQ(position, text + 9);

    // A "/h" passed on the way to a later failure does not count.
    position = nullptr;
    // The first "o" is at 13 and a blank follows it, so the "r" fails and that mark is dropped.
    // The "o" at 16 is followed by "r" at 17.
    EXPECT_EQ(match_pattern_full("*o/hr*", text, &position, PM_NOCASE), 1);
    EXPECT_EQ(position, text + 17);  // after the "o" of "world", not that of "hello"

    // The caller's pointer keeps its value both when a match fails after passing "/h" and when a
    // matching pattern has no "/h".
    const char* untouched = text;
    EXPECT_EQ(match_pattern_full("subject:/h*x", text, &untouched, PM_NOCASE), 0);
    EXPECT_EQ(untouched, text);
    EXPECT_EQ(match_pattern_full("subject:*", text, &untouched, PM_NOCASE), 1);
    EXPECT_EQ(untouched, text);
}

// Each flag has the effect of an option letter without one in the pattern. A null position is
// accepted when the caller does not want it.
TEST(MatchPatternFull, StartsWithTheGivenOptions) {
    EXPECT_EQ(match_pattern_full("abc", "ABC", nullptr, 0), 0);
    EXPECT_EQ(match_pattern_full("abc", "ABC", nullptr, PM_NOCASE), 1);
    EXPECT_EQ(match_pattern_full("abc", "a b c", nullptr, PM_IGNORE_BLANKS), 1);
    EXPECT_EQ(match_pattern_full("abc", "a\nbc", nullptr, PM_IGNORE_LINE_BREAKS), 1);
    // Never the internal "stop" answer, whatever flags come in.
    EXPECT_EQ(match_pattern_full("abc", "ab", nullptr, PM_IN_STAR_TAIL), 0);
}

}  // namespace
