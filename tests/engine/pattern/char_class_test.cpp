/*
 * Runs the character class parser over a table of bodies, each starting just after the opening
 * bracket, and checks the resulting set by asking for single characters. A separate test counts
 * members over all byte values.
 */
#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/pattern/char_class.h"

namespace {

struct class_case {
    const char* body;        // what follows "["
    int result;
    const char* members;     // all must be in the class
    const char* non_members;  // none may be
};

class ParseCharClass : public testing::TestWithParam<class_case> {};

TEST_P(ParseCharClass, BuildsTheSet) {
    const class_case& c = GetParam();
    char_class cls;
    const char* cursor = c.body;
    ASSERT_EQ(parse_char_class(&cls, &cursor), c.result) << c.body;
    // A malformed body promises nothing about the cursor or the set, so only the result is
    // checked.
    if (!c.result) return;
    EXPECT_EQ(*cursor, ']');
    EXPECT_EQ(std::string(cursor + 1), "tail") << "cursor left on the closing bracket";
    for (const char* m = c.members; *m; m++) EXPECT_TRUE(char_class_contains(&cls, *m)) << *m;
    for (const char* m = c.non_members; *m; m++) EXPECT_FALSE(char_class_contains(&cls, *m)) << *m;
}

// In "a-\\]]" the range runs from "a" (97) down to "]" (93), so only "a" itself gets in. The
// escaped bracket does not close the class; the one after it does.
INSTANTIATE_TEST_SUITE_P(
    Classes, ParseCharClass,
    testing::Values(class_case{"abc]tail", 1, "abc", "dA^]"},
                    class_case{"a-d]tail", 1, "abcd", "eA-"},
                    class_case{"^abc]tail", 1, "dxA-]", "abc^"},
                    class_case{"^abc^]tail", 1, "d^", "abc"},
                    class_case{"\\]x]tail", 1, "]x", "\\"},
                    class_case{"a-\\]]tail", 1, "a", "]b"},  // an empty range
                    class_case{"0-9a-fA-F]tail", 1, "09afAF", "gG"},
                    class_case{"]tail", 1, "", "]t"},
                    class_case{"-a]tail", 0, "", ""},
                    class_case{"abc", 0, "", ""},
                    class_case{"a-", 0, "", ""},
                    class_case{"a\\", 0, "", ""}));

TEST(CharClass, CoversEveryByteValue) {
    char_class cls;
    const char* cursor = "^]tail";
    ASSERT_EQ(parse_char_class(&cls, &cursor), 1);
    int members = 0;
    // Goes through 0 and the values above 127 as well: 256 values less the excluded one leave 255.
    for (int c = 0; c < 256; c++) members += char_class_contains(&cls, static_cast<unsigned char>(c)) ? 1 : 0;
    EXPECT_EQ(members, 255);  // all but "^"
}

}  // namespace
