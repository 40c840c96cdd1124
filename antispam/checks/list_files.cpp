/*
 * Matches addresses against wildcard patterns held in memory or in a list file. MatchWildcard
 * lowers both texts, has compile turn the pattern into a row of elements and walks that row along
 * the text. MatchesAnyLine tries the lines until one matches, and MatchesListFile loads the file
 * afresh at each call before doing the same, so an edited list takes effect at once.
 */
#include "antispam/checks/list_files.h"

#include <windows.h>

#include <vector>

#include "antispam/checks/header_tests.h"

namespace skorvel {

namespace {

// One compiled pattern element.
struct element {
    enum kind_t { literal, any_one, any_run, set };
    explicit element(kind_t k, char c = 0) : kind(k), literal_char(c) {}
    kind_t kind;
    char literal_char = 0;
    bool negated = false;
    // Inclusive pairs with first <= second; a single character is stored as a pair of itself.
    std::vector<std::pair<unsigned char, unsigned char>> ranges;

    bool matches(unsigned char c) const {
        switch (kind) {
        case literal: return static_cast<unsigned char>(literal_char) == c;
        case any_one: return true;
        case set: {
            // With no ranges this stays false: "[]" matches no character and "[!]" matches any.
            bool in = false;
            for (const auto& [lo, hi] : ranges)
                if (c >= lo && c <= hi) in = true;
            return in != negated;
        }
        // any_run is handled by the walk in MatchWildcard and never consumes a character here.
        default: return false;
        }
    }
};

bool compile(const std::string& pattern, std::vector<element>& out) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*') {
            if (out.empty() || out.back().kind != element::any_run) out.emplace_back(element::any_run);
        } else if (c == '?') {
            out.emplace_back(element::any_one);
        } else if (c == '[') {
            element e(element::set);
            std::size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '!') {
                e.negated = true;
                ++j;
            }
            while (j < pattern.size() && pattern[j] != ']') {
                unsigned char lo = static_cast<unsigned char>(pattern[j]);
                unsigned char hi = lo;
                // A '-' just before the closing bracket is no range: "[a-]" holds 'a' and '-' as
                // two single characters.
                if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
                    hi = static_cast<unsigned char>(pattern[j + 2]);
                    j += 2;
                }
                // A reversed range such as "[z-a]" is read as "[a-z]".
                if (lo > hi) std::swap(lo, hi);
                e.ranges.emplace_back(lo, hi);
                ++j;
            }
            if (j >= pattern.size()) return false;  // no closing bracket
            out.push_back(std::move(e));
            // Left on the closing bracket; the loop's own step moves past it.
            i = j;
        } else {
            out.emplace_back(element::literal, c);
        }
    }
    return true;
}

}  // namespace

TWildcardResult MatchWildcard(const std::string& pattern, const std::string& text) {
    std::vector<element> elements;
    // Lowering before compiling folds set ranges as well, so "[A-Z]" becomes "[a-z]" and fits the
    // lowered text.
    if (!compile(LowerCase(pattern), elements)) return wrBadPattern;
    const std::string lower = LowerCase(text);
    // Greedy walk with one remembered star: each star only ever moves the
    // restart point forward, so the cost stays pattern × text.
    std::size_t p = 0, t = 0;
    std::size_t starP = std::string::npos, starT = 0;
    while (t < lower.size()) {
        if (p < elements.size() && elements[p].kind == element::any_run) {
            starP = p++;
            starT = t;
        } else if (p < elements.size() && elements[p].matches(static_cast<unsigned char>(lower[t]))) {
            ++p;
            ++t;
        } else if (starP != std::string::npos) {
            // Lets the star take one more character and tries the rest again. With "*ab" on "aab"
            // the first 'a' fits but the second is no 'b', so the walk restarts at text position 1
            // and matches.
            p = starP + 1;
            t = ++starT;
        } else {
            return wrNoMatch;
        }
    }
    while (p < elements.size() && elements[p].kind == element::any_run) ++p;
    return p == elements.size() ? wrMatch : wrNoMatch;
}

bool MatchesAnyLine(const std::string& address, const TMyStringList& lines) {
    if (address.empty()) return false;
    for (const auto& line : lines)
        if (!line.empty() && MatchWildcard(std::string(line), address) == wrMatch) return true;
    return false;
}

bool MatchesListFile(const TSkorvelSettings& settings, const std::string& address, const std::string& name) {
    // Joined without a delimiter, so bayDataDir has to end in one.
    const std::string path = settings.bayDataDir + name;
    if (address.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    TMyStringList lines;
    lines.LoadFromFile(path);
    return MatchesAnyLine(address, lines);
}

}  // namespace skorvel
