/*
 * Checks the field extractor and its counterpart that quotes text for a file. The extractor keeps
 * no state: each call gets a position and returns the one to pass next, 0 when no field is left,
 * or -1 for an unclosed quote. The tables list that result for each call in turn, and the last
 * test feeds quoted text back through the extractor.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/text/fields.h"

namespace {

struct field_step {
    std::string field;
    int next;  // what the call returns
};

struct field_case {
    const char* name;
    const char* text;
    const char* delimiters;
    const char* stops;
    std::vector<field_step> steps;
};

class FieldSequences : public testing::TestWithParam<field_case> {};

TEST_P(FieldSequences, ExtractInTurn) {
    const field_case& c = GetParam();
    // A field is never longer than the text, so the text's size plus a terminator is enough room.
    std::string out(std::string(c.text).size() + 1, 'X');
    int position = 0;
    for (size_t i = 0; i < c.steps.size(); i++) {
        int next = next_field_ex(c.text, c.delimiters, c.stops, out.data(), position);
        EXPECT_EQ(next, c.steps[i].next) << "call " << i;
        EXPECT_STREQ(out.c_str(), c.steps[i].field.c_str()) << "call " << i;
        // Neither 0 nor -1 is a position to go on from.
        if (next <= 0) break;
        position = next;
    }
}

// An unquoted field takes one delimiter with it: in "a, b" the first call returns 2. A quoted
// field ends right after its closing quote, and a stop character is left to be the next field. An
// unclosed quote still stores the text read so far.
INSTANTIATE_TEST_SUITE_P(
    Quoting, FieldSequences,
    testing::Values(
        field_case{"two_words", "a, b", ", ", nullptr, {{"a", 2}, {"b", 4}, {"", 0}}},
        field_case{"leading_delimiters", "  ,x", ", ", nullptr, {{"x", 4}, {"", 0}}},
        field_case{"escaped_quote", R"("say \"hi\"" next)", " ", nullptr,
                   {{R"(say "hi")", 12}, {"next", 17}, {"", 0}}},
        field_case{"escaped_backslash", R"("a\\b")", " ", nullptr, {{R"(a\b)", 6}, {"", 0}}},
        field_case{"quotes_keep_delimiters_and_stops", R"("a, b=c"=d)", ", ", "=",
                   {{"a, b=c", 8}, {"=", 9}, {"d", 10}, {"", 0}}},
        field_case{"open_quote", R"(ok "never closed)", " ", nullptr, {{"ok", 3}, {"never closed", -1}}},
        field_case{"backslash_before_end", R"("abc\)", " ", nullptr, {{"abc", -1}}},
        field_case{"stop_character_is_a_field", "key=value", " ", "=",
                   {{"key", 3}, {"=", 4}, {"value", 9}, {"", 0}}},
        field_case{"no_escape_outside_quotes", R"(a\"b c)", " ", nullptr, {{R"(a\"b)", 5}, {"c", 6}}},
        field_case{"empty_text", "", " ", nullptr, {{"", 0}}}),
    [](const testing::TestParamInfo<field_case>& info) { return std::string(info.param.name); });

TEST(NextField, IsTheExtractorWithoutStops) {
    char out[16];
    EXPECT_EQ(next_field("k=v w", " ", out, 0), 4);
    EXPECT_STREQ(out, "k=v");
}

TEST(NextQuotedField, StoresWhatFitsAndConsumesTheWholeField) {
    char out[8] = "XXXXXXX";
    // Size 4 keeps three characters and the terminator, yet the position passes the whole field:
    // ten letters and a blank give 11.
    EXPECT_EQ(next_quoted_field("abcdefghij next", " ", nullptr, out, 4, 0), 11);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(next_quoted_field(R"("abcdefghij" next)", " ", nullptr, out, 4, 0), 12);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(next_quoted_field("abc", " ", nullptr, out, 0, 0), -1);
    EXPECT_EQ(next_quoted_field("abc", " ", nullptr, out, -3, 0), -1);
}

TEST(QuoteForFile, ReadsBackAsTheSameField) {
    const char* texts[] = {"", "plain", R"(back\slash)", R"(a "quoted" word)", R"(\"\\")",
                           "delims, and = stops"};
    for (const char* text : texts) {
        char quoted[64], back[64];
        quote_for_file(quoted, text);
        EXPECT_EQ(quoted[0], '"');
        int next = next_field_ex(quoted, ", ", "=", back, 0);
        // Reaching the exact end shows that the closing quote was the last character read. Even
        // the empty text gives 2 here, not the 0 that means no field.
        EXPECT_EQ(next, static_cast<int>(std::string(quoted).size())) << quoted;
        EXPECT_STREQ(back, text) << quoted;
    }
    char quoted[16];
    // The final backslash must be doubled, or it would escape the closing quote.
    EXPECT_STREQ(quote_for_file(quoted, R"(a"b\)"), R"("a\"b\\")");
}

}  // namespace
