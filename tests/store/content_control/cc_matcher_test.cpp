// The one-pass body matching against the exact comparisons it stands for:
// random texts full of look-alikes, boundaries and skipped characters.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mailcore/engine/pattern/match.h"
#include "common/text/case_fold.h"
#include "mailcore/store/content_control/cc_matcher.h"
#include "tests/store/content_control/cc_fixture.h"

namespace {

const char* kWords[] = {"viagra", "pills", "Gold", "a1", "lil", "iOS", "free", "x", "log-in", "c*p", "ig"};
const char kAlphabet[] = "aAiIlL1!|oO0gG6@4vVrRpPsSeEfFxXcC .-,'\"(#*)?/:;&\t\xE4";

std::string random_text(std::mt19937& rng) {
    std::uniform_int_distribution<int> length(0, 40), pick(0, sizeof kAlphabet - 2), word(0, 10), choice(0, 3);
    std::string text;
    int n = length(rng);
    while (static_cast<int>(text.size()) < n) {
        if (choice(rng) == 0) {
            text += kWords[word(rng)];
        } else {
            text += kAlphabet[pick(rng)];
        }
    }
    return text;
}

TEST(CcMatcher, OnePassAgreesWithTheExactPatterns) {
    // One statement per word and form; HASALL pairs the word with "free".
    std::string rules;
    std::vector<std::pair<std::string, int>> forms;  // word, comparison
    for (const char* w : kWords) {
        for (const char* form : {"HAS", "CONTAINS"}) {
            for (const char* ob : {"", " OB"}) {
                rules += std::string("IF BODY ") + form + " \"" + w + "\"" + ob + " WEIGHT 1\r\n";
                bool is_has = form[0] == 'H';
                forms.push_back({w, is_has ? (*ob ? CC_HAS_OB : CC_HAS) : (*ob ? CC_CONTAINS_OB : CC_CONTAINS)});
            }
        }
    }
    // Patterns that the one pass matches as runs between "*", and one for
    // the general matcher.
    const char* patterns[] = {"*vi*ra*", "x*", "*free", "a1*lil*", "*g*o*l*d*", "lil", "*", "*i?s*"};
    for (const char* p : patterns) {
        rules += std::string("IF BODY MATCHES \"") + p + "\" WEIGHT 1\r\n";
        forms.push_back({p, CC_MATCHES});
    }
    testsupport::ScratchDir dir("ccm");
    testsupport::write_file(dir.file("rules.txt"), rules);
    cctest::definition def;
    ASSERT_EQ(load_cc_rule_file(dir.file("rules.txt").c_str(), &def.d), 1);
    cc_compiled_rules* compiled = def.d.rules.compiled;
    const std::vector<cc_statement*>& statements = cc_statements(compiled);
    ASSERT_EQ(statements.size(), forms.size() + 1);  // and the end marker

    std::mt19937 rng(36);
    int agreed_matches = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = random_text(rng);
        for (cc_statement* s : statements) s->count = 0;
        cc_match_body_text(compiled, text.c_str());
        for (size_t i = 0; i < forms.size(); ++i) {
            const std::string& word = forms[i].first;
            bool expected;
            switch (forms[i].second) {
            case CC_CONTAINS: expected = find_text_nocase(text.c_str(), word.c_str()) != nullptr; break;
            case CC_MATCHES: expected = match_pattern_nocase(word.c_str(), text.c_str()) != 0; break;
            case CC_CONTAINS_OB:
            case CC_HAS_OB: expected = cc_has_word_exact(text.c_str(), word, true); break;
            default: expected = cc_has_word_exact(text.c_str(), word, false); break;
            }
            ASSERT_EQ(statements[i]->count != 0, expected)
                << "text [" << text << "] word [" << word << "] comparison " << forms[i].second;
            agreed_matches += expected;
        }
    }
    // The texts do hit the words, so agreement is not all "no".
    EXPECT_GT(agreed_matches, 1000);
}

}  // namespace
