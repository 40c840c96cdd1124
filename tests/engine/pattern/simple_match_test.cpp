/*
 * Checks the plain wildcard dialect through match_pattern, which ignores case for literal
 * characters and must use up the whole text. Three tables cover wildcards, repeats and classes.
 */
#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/pattern/match.h"

namespace {

struct simple_case {
    const char* pattern;
    const char* text;
    int expected;
};

class SimpleMatch : public testing::TestWithParam<simple_case> {};

TEST_P(SimpleMatch, MatchesTheWholeText) {
    const simple_case& c = GetParam();
    EXPECT_EQ(match_pattern(c.pattern, c.text), c.expected)
        << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

// Case folding reaches beyond ASCII: bytes 0x84 and 0x8E count as the same letter. A hex escape
// swallows every hex digit after it, so it matters that "r" and "R" follow. In this dialect "/" is
// an ordinary character.
INSTANTIATE_TEST_SUITE_P(
    Wildcards, SimpleMatch,
    testing::Values(
        simple_case{"*@example.org", "joe@EXAMPLE.Org", 1},
        simple_case{"*@example.org", "joe@example.orgx", 0},
        simple_case{"*@example.org", "@example.org", 1},
        simple_case{"*.*", "file.txt", 1},
        simple_case{"*ab*cd", "xxabyycd", 1},
        simple_case{"*ab*cd", "xxabyycdx", 0},
        simple_case{"a*", "a", 1},
        simple_case{"a*", "abc", 1},
        simple_case{"*", "", 1},
        simple_case{"*a", "", 0},
        simple_case{"", "", 1},
        simple_case{"", "a", 0},
        simple_case{"?", "", 0},
        simple_case{"???", "abc", 1},
        simple_case{"???", "ab", 0},
        simple_case{"m\x84rz", "M\x8ERZ", 1},
        simple_case{"a/b", "A/B", 1}));

// After "?", a "+" repeats the character that was taken, so "?+" accepts "xxx" but not "xyz".
// After a class it repeats the class, so "[a-z]+" takes all of "postmaster". It never gives a
// repeat back, which leaves nothing for the second "a" of "a+a".
INSTANTIATE_TEST_SUITE_P(
    Repeats, SimpleMatch,
    testing::Values(
        simple_case{"a+", "a", 0},  // "+" wants at least one more
        simple_case{"a+", "aa", 1},
        simple_case{"a+", "aAaA", 1},
        simple_case{"a+", "aab", 0},
        simple_case{"a+", "b", 0},
        simple_case{"a+", "", 0},
        simple_case{"+a", "aa", 0},
        simple_case{"+", "", 0},
        simple_case{"a+b", "aaab", 1},
        simple_case{"a+a", "aaa", 0},  // "+" takes the whole run
        simple_case{"ab+", "abbb", 1},
        simple_case{"?+", "xxx", 1},
        simple_case{"?+", "xyz", 0},
        simple_case{"a++", "aaa", 0},  // nothing left to repeat
        simple_case{"*+", "aa", 0},
        simple_case{"[a-z]+@*.org", "postmaster@example.org", 1},
        simple_case{"[a-z]+", "abcXYZ", 0}));

// A "^" at the front negates the class and is itself left out of it; only a second "^", as in
// "[^abc^]", lets the character match.
INSTANTIATE_TEST_SUITE_P(
    Classes, SimpleMatch,
    testing::Values(
        simple_case{"[abc]", "b", 1},
        simple_case{"[abc]", "B", 0},  // classes compare exactly
        simple_case{"[^abc]", "d", 1},
        simple_case{"[^abc]", "a", 0},
        simple_case{"[^abc]", "^", 0},
        simple_case{"[^abc^]", "^", 1},
        simple_case{"x[\\]]y", "x]y", 1},
        simple_case{"[-a]", "a", 0},  // malformed
        simple_case{"[abc", "a", 0},
        simple_case{"*[0-9]", "room 7", 1}));

}  // namespace
