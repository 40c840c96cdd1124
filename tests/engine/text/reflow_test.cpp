/*
 * Checks the rewrapping of text to a given width. reflow_text pulls characters through one
 * callback and hands finished lines to another, and both share a reflow_run as their context. A
 * table fixes the exact lines for small inputs, a random test checks that words and width are
 * kept, and a last test uses a quote prefix wider than the line.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mailcore/engine/text/reflow.h"

namespace {

struct reflow_run {
    std::string input;
    // Read position in the input. take_line also moves it, to cut a runaway reflow short.
    size_t next = 0;
    std::vector<std::string> lines;
};

// The cast to unsigned char keeps a byte of 0xFF apart from the -1 that signals the end.
int read_char(void* context) {
    auto run = static_cast<reflow_run*>(context);
    if (run->next >= run->input.size()) return -1;
    return static_cast<unsigned char>(run->input[run->next++]);
}

void take_line(void* context, const char* line) {
    auto run = static_cast<reflow_run*>(context);
    // A runaway reflow would emit forever; stop feeding it instead of hanging.
    if (run->lines.size() > 10000) {
        // With the position at the end, the next read returns -1.
        run->next = run->input.size();
        return;
    }
    run->lines.push_back(line);
}

std::vector<std::string> reflow(const std::string& input, int width, const char* quotes = "+>!#]}") {
    reflow_run run;
    run.input = input;
    EXPECT_EQ(reflow_text(&run, take_line, read_char, quotes, 0, width), 1);
    return run.lines;
}

using lines = std::vector<std::string>;

struct reflow_case {
    const char* name;
    std::string input;
    int width;
    lines expected;
};

class Reflow : public testing::TestWithParam<reflow_case> {};

TEST_P(Reflow, Rewraps) {
    const reflow_case& c = GetParam();
    EXPECT_EQ(reflow(c.input, c.width), c.expected);
}

// Width 0 means 74, and widths below 20 are raised to 20. "> aaa bbb ccc ddd" has 17 characters,
// so " eee" would make 21 and moves down behind a repeated prefix. A first line of only ten
// characters is not joined with the next, though "more" would fit. An indentation of 1000 blanks
// is cut to 10 at width 20.
INSTANTIATE_TEST_SUITE_P(
    SmallWidth, Reflow,
    testing::Values(
        reflow_case{"word_longer_than_line", std::string(30, 'x') + "\n", 20,
                    {std::string(20, 'x'), std::string(10, 'x')}},
        reflow_case{"default_width", std::string(100, 'y'), 0,
                    {std::string(74, 'y'), std::string(26, 'y')}},
        reflow_case{"width_raised_to_20", std::string(25, 'z'), 5,
                    {std::string(20, 'z'), std::string(5, 'z')}},
        reflow_case{"two_paragraphs",
                    "aaa bbb ccc ddd eee fff ggg\n\nhhh iii jjj kkk lll mmm nnn\n", 20,
                    {"aaa bbb ccc ddd eee", "fff ggg", "", "hhh iii jjj kkk lll", "mmm nnn"}},
        reflow_case{"short_first_line_stands_alone",
                    "short line\nmore text follows here and wraps\n", 20,
                    {"short line", "more text follows", "here and wraps"}},
        reflow_case{"lines_of_a_paragraph_join", "one two three four five\nsix seven\n", 20,
                    {"one two three four", "five six seven"}},
        reflow_case{"quote_prefix_repeats", "> aaa bbb ccc ddd eee\n> fff ggg\n", 20,
                    {"> aaa bbb ccc ddd", "> eee fff ggg"}},
        reflow_case{"deeper_quote_is_a_new_paragraph",
                    "> aaa bbb ccc ddd eee\n>> fff ggg\n", 20,
                    {"> aaa bbb ccc ddd", "> eee", ">> fff ggg"}},
        reflow_case{"indented_block",
                    "    indented paragraph text goes on\n    and continues\n", 20,
                    {"    indented", "    paragraph text", "    goes on and", "    continues"}},
        reflow_case{"indented_first_line", "  abcdefghij klmnop\nqrs tuv\n", 20,
                    {"  abcdefghij klmnop", "qrs tuv"}},
        reflow_case{"change_of_indentation_ends_paragraph",
                    "abcdefghijklmnopq\n" + std::string(1000, ' ') + "x\n", 20,
                    {"abcdefghijklmnopq", std::string(10, ' ') + "x"}},
        reflow_case{"no_line_end_at_the_end", "tail", 20, {"tail"}},
        reflow_case{"blank_lines_only", "\n\n", 20, {"", ""}}),
    [](const testing::TestParamInfo<reflow_case>& info) { return std::string(info.param.name); });

// Splitting at white space drops the line breaks, so texts wrapped differently compare equal if
// their words and order agree.
std::vector<std::string> words_of(const std::vector<std::string>& text) {
    std::vector<std::string> words;
    for (const std::string& line : text) {
        std::istringstream in(line);
        std::string w;
        while (in >> w) words.push_back(w);
    }
    return words;
}

TEST(ReflowText, KeepsEveryWordAndTheWidth) {
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(4711);
    for (int round = 0; round < 50; round++) {
        std::string input;
        std::vector<std::string> words;
        int count = 20 + random() % 200;
        for (int i = 0; i < count; i++) {
            // Words have at most 12 letters and the width is at least 20, so no word has to be
            // split and the word lists can be compared directly.
            std::string w(1 + random() % 12, static_cast<char>('a' + random() % 26));
            words.push_back(w);
            input += w;
            input += (random() % 7 == 0) ? "\n" : " ";
        }
        int width = 20 + random() % 40;
        std::vector<std::string> out = reflow(input, width);
        for (const std::string& line : out) EXPECT_LE(static_cast<int>(line.size()), width) << line;
        EXPECT_EQ(words_of(out), words) << "width " << width;
    }
}

TEST(ReflowText, QuotePrefixWiderThanTheLineStillEnds) {
    std::vector<std::string> out = reflow(std::string(30, '>') + " text\n", 20);
    // Stops the test if the output grows without getting through the text.
    ASSERT_LT(out.size(), 10u);
    std::string letters;
    for (const std::string& line : out) {
        EXPECT_LE(line.size(), 20u);
        // The word may be spread over several lines, so the parts after the prefix are joined. A
        // line of nothing but ">" would make substr throw.
        letters += line.substr(line.find_first_not_of('>'));
    }
    EXPECT_EQ(letters, "text");
}

}  // namespace
