// The matcher remembers failed "*" tails to keep its work bounded. These
// tests hold it to the exhaustive search's answers and show that the
// patterns that make a backtracking matcher explode finish.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "mailcore/engine/pattern/match.h"
#include "mailcore/engine/pattern/match_engine.h"

namespace {

TEST(BoundedSearch, AdversarialPatternsFinish) {
    std::string as(20000, 'a');
    EXPECT_EQ(match_pattern("*a*a*a*a*a*a*a*a*a*a*b", as.c_str()), 0);
    EXPECT_EQ(match_pattern_nocase("*a*a*a*a*a*a*a*a*a*a*b", as.c_str()), 0);
    EXPECT_EQ(match_pattern_nocase("/n*a*?*a*?*a*?*a*b/w", as.c_str()), 0);
    EXPECT_EQ(match_pattern("*a*a*a*a*a*a*a*a*a*a*b", (as + "b").c_str()), 1);
    std::string words;
    while (words.size() < 20000) words += "spam and eggs ";
    EXPECT_EQ(match_pattern_nocase("*/bspam/B*/beggs/B*/bham/B*", words.c_str()), 0);
}

// A "+" takes every repeat there is, so attempts from a "*" that start
// inside one run of repeats all end where the run ends. Those patterns must
// cost work in proportion to the text, not to its square.
TEST(BoundedSearch, RepeatsAfterAStarStayLinear) {
    const struct {
        bool full;
        const char* pattern;
        char fill;            // the run of repeats
        bool line_breaks;     // a line break after every seven of them
        const char* end;      // where the run stops
    } cases[] = {
        {false, "*a+b", 'a', false, "!"},
        {false, "*?+b", 'a', false, "!"},
        {false, "*[a-z]+b", 'x', false, "!"},
        {false, "*a+*b", 'a', false, "!"},
        {true, "*a+b", 'A', false, "!"},
        {true, "/n*a+b", 'a', true, "!"},
        {true, "*[^b]+/B*", 'a', false, "b"},
    };
    auto make_text = [](const auto& c, int length) {
        std::string text(static_cast<size_t>(length), c.fill);
        if (c.line_breaks) {
            for (size_t i = 7; i < text.size(); i += 8) text[i] = '\n';
        }
        return text + c.end;
    };
    for (const auto& c : cases) {
        pattern_dialect dialect = c.full ? pattern_dialect::full : pattern_dialect::simple;
        int flags = c.full ? PM_NOCASE : 0;
        for (int length : {2000, 32000}) {
            std::string text = make_text(c, length);
            long long steps = 0;
            EXPECT_EQ(run_pattern_match(dialect, c.pattern, text.c_str(), nullptr, flags, true, &steps), 0)
                << c.pattern;
            EXPECT_LE(steps, 8LL * length) << c.pattern << " on " << length << " characters";
        }
        // The counter does see the work: without the memory the same search
        // is quadratic.
        long long exhaustive = 0;
        run_pattern_match(dialect, c.pattern, make_text(c, 2000).c_str(), nullptr, flags, false, &exhaustive);
        EXPECT_GT(exhaustive, 2000LL * 2000 / 4) << c.pattern;
    }
}

// Random patterns over a small alphabet against short texts, so that the
// exhaustive search stays cheap.
std::string random_pattern(std::mt19937& random, bool full) {
    static const char* simple_parts[] = {"a", "b", "A", "*", "*", "?", "+", "[ab]", "[^a]", " "};
    static const char* full_parts[] = {"a",  "b",  "*",  "*",  "?",  "+",  "[ab]", " ",  "/s",
                                       "/x", "/X", "/n", "/c", "/w", "/W", "/b",   "/B", "/h",
                                       "//", "."};
    std::string pattern;
    int parts = 1 + random() % 8;
    for (int i = 0; i < parts; i++) {
        pattern += full ? full_parts[random() % (sizeof full_parts / sizeof *full_parts)]
                        : simple_parts[random() % (sizeof simple_parts / sizeof *simple_parts)];
    }
    return pattern;
}

std::string random_text(std::mt19937& random) {
    static const char alphabet[] = {'a', 'b', 'A', ' ', '\n', '.', '/', '!'};
    std::string text;
    int length = random() % 12;
    for (int i = 0; i < length; i++) text += alphabet[random() % sizeof alphabet];
    return text;
}

TEST(BoundedSearch, AgreesWithTheExhaustiveSearch) {
    std::mt19937 random(20260105);
    int matches = 0;
    for (int i = 0; i < 20000; i++) {
        bool full = i % 2 == 1;
        std::string pattern = random_pattern(random, full);
        std::string text = random_text(random);
        pattern_dialect dialect = full ? pattern_dialect::full : pattern_dialect::simple;
        int flags = full ? static_cast<int>(random() % 2) * PM_NOCASE : 0;
        const char* bounded_at = nullptr;
        const char* exhaustive_at = nullptr;
        int bounded = run_pattern_match(dialect, pattern.c_str(), text.c_str(), &bounded_at, flags, true);
        int exhaustive =
            run_pattern_match(dialect, pattern.c_str(), text.c_str(), &exhaustive_at, flags, false);
        ASSERT_EQ(bounded, exhaustive) << "pattern \"" << pattern << "\" text \"" << text << "\"";
        ASSERT_EQ(bounded_at, exhaustive_at) << "pattern \"" << pattern << "\" text \"" << text << "\"";
        matches += bounded;
    }
    // The comparison means something only when both answers occur often.
    EXPECT_GT(matches, 1000);
    EXPECT_LT(matches, 19000);
}

}  // namespace
