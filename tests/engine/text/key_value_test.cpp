/*
 * Runs split_key_value over a table of single items. The expected result is the position of the
 * terminator or of the text's end, 0 when there is no item, and -1 when the key, separator, value
 * or closing quote is missing.
 */
#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/text/key_value.h"

namespace {

struct kv_case {
    const char* name;
    const char* text;
    int start;
    const char* separators;
    const char* terminators;
    int flags;
    int result;
    const char* key;
    const char* value;
};

class SplitKeyValue : public testing::TestWithParam<kv_case> {};

TEST_P(SplitKeyValue, Splits) {
    const kv_case& c = GetParam();
    // Neither part can outgrow the text, so both buffers get its size plus a terminator.
    std::string key(std::string(c.text).size() + 1, 'X'), value(key);
    EXPECT_EQ(split_key_value(c.text, c.start, key.data(), value.data(), c.separators,
                              c.terminators, c.flags),
              c.result);
    // After -1 the contents of key and value are not checked.
    if (c.result >= 0) {
        EXPECT_STREQ(key.c_str(), c.key);
        EXPECT_STREQ(value.c_str(), c.value);
    }
}

// In "second_item" the start, 3, is the semicolon itself, which is skipped before the key is read.
// Blanks around a value are trimmed, but those inside quotes stay, and text between the closing
// quote and the terminator is ignored: that case ends at 31, the semicolon.
INSTANTIATE_TEST_SUITE_P(
    Items, SplitKeyValue,
    testing::Values(
        kv_case{"plain", "key=value", 0, "=", ";", 0, 9, "key", "value"},
        kv_case{"blanks_trimmed", "  key   =   value  ;x", 0, "=", ";", 0, 19, "key", "value"},
        kv_case{"second_item", "a=1; b = 2", 3, "=", ";", 0, 10, "b", "2"},
        kv_case{"hash_comment_as_terminator", "POLL: 10   # seconds", 0, ":", "#\n", 0, 11, "POLL",
                "10"},
        kv_case{"quoted_keeps_blanks", R"(name = "  two words  "  ignored;next)", 0, "=", ";", 0,
                31, "name", "  two words  "},
        kv_case{"quoted_escape", R"(k="a\"b\\")", 0, "=", ";", 0, 10, "k", R"(a"b\)"},
        kv_case{"empty_quoted_value", R"(k="")", 0, "=", ";", 0, 4, "k", ""},
        kv_case{"nothing_after_separator", "key =", 0, "=", ";", 0, -1, "", ""},
        kv_case{"only_blanks_after_separator", "key =   ;", 0, "=", ";", 0, -1, "", ""},
        kv_case{"separator_first", "=value", 0, "=", ";", 0, -1, "", ""},
        kv_case{"no_separator", "justakey;", 0, "=", ";", 0, -1, "", ""},
        kv_case{"unclosed_quote", R"(k="abc)", 0, "=", ";", 0, -1, "", ""},
        kv_case{"empty_item", "  ;; ", 0, "=", ";", 0, 0, "", ""},
        kv_case{"blank_separates", "key value here", 0, "=", ";", KV_BLANK_SEPARATES, 14, "key",
                "value here"},
        kv_case{"no_trim", "key = value  ", 0, "=", ";", KV_NO_TRIM, 13, "key ", "value  "},
        kv_case{"repeated_separators_skipped", "key==x", 0, "=", ";", 0, 6, "key", "x"},
        kv_case{"repeated_separators_kept", "key==x", 0, "=", ";", KV_KEEP_SEPARATORS, 6, "key",
                "=x"}),
    [](const testing::TestParamInfo<kv_case>& info) { return std::string(info.param.name); });

}  // namespace
