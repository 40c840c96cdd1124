/*
 * Produces the random parts of test messages. expand_test_template copies plain text and has
 * code_value replace what stands between two "~"; write_test_body strings words from WORDS
 * together until a random size is reached. Both draw from the caller's generator, so the same seed
 * and the same calls give the same output.
 */
#include "mailcore/ui/test_messages/test_message_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Words listed twice, such as "the" and "are", are drawn twice as often.
const char* const WORDS[] = {
    "The",       "haunted",    "welcome",   "to",         "north",        "longest",    "system",
    "and",       "comprehensive", "range",  "Internet",   "product",      "free",       "dedicate",
    "need",      "them",       "security",  "bugs",       "reside",       "applets",    "ubiquitous",
    "building",  "blocks",     "movies",    "graphics",   "that",         "animate",    "quick",
    "hundred",   "taking",     "ran",       "going",      "asked",        "making",     "helps",
    "sites",     "across",     "also",      "known",      "as",           "files",      "they",
    "vulnerable", "attacks",   "in",        "which",      "malicious",    "strings",    "injected",
    "into",      "the",        "legitimate", "code",      "through",      "technique",  "scripting",
    "currently", "there",      "are",       "no",         "patches",      "for",        "the",
    "are",       "found",      "in",        "operated",   "by",           "financial",  "institutions",
    "government", "agencies",  "and",       "other",      "organizations",
};
constexpr unsigned kWordCount = sizeof WORDS / sizeof WORDS[0];
// Stops the build when the table changes without this number.
static_assert(kWordCount == 75);

// A number from low to high - 1, or low when there is no such range.
long pick(long low, long high, std::mt19937& random) {
    // Also keeps the remainder below from dividing by zero when both ends are equal.
    if (high <= low) return low;
    // For 1000 and 4000 the remainder is 0 to 2999, giving 1000 to 3999.
    return low + static_cast<long>(random() % static_cast<unsigned long>(high - low));
}

// The value of one code (the text between its two "~").
std::string code_value(const std::string& code, const std::string& host, std::mt19937& random) {
    if (code.rfind("RAND(", 0) == 0) {
        // Skips the five characters of "RAND(". In "RAND(1,10)" the first number must stop at the
        // comma and the second at the bracket, giving 1 to 9; "RAND(1;10)" fails the first test.
        const char* p = code.c_str() + 5;
        char* end = nullptr;
        long a = std::strtol(p, &end, 10);
        if (*end != ',') return "";
        long b = std::strtol(end + 1, &end, 10);
        if (*end != ')') return "";
        return std::to_string(pick(a, b, random));
    }
    if (code == "ENV(HOSTNAME)") return host;
    return "";
}

}  // namespace

std::string expand_test_template(const std::string& text, const std::string& host, std::mt19937& random) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '~') {
            out += text[i++];
            continue;
        }
        size_t close = text.find('~', i + 1);
        // "No. ~5" therefore ends as "No. ".
        if (close == std::string::npos) break;
        out += code_value(text.substr(i + 1, close - i - 1), host, random);
        i = close + 1;
    }
    if (out.size() > kTestTemplateSize - 1) out.resize(kTestTemplateSize - 1);
    return out;
}

int write_test_body(const char* path, int low, int high, std::mt19937& random) {
    FILE* file = std::fopen(path, "w");
    if (!file) return 0;
    // A negative low counts as 0. The target covers words and blanks but not line breaks, so the
    // file comes out somewhat larger.
    const long target = pick(low < 0 ? 0 : low, high, random);
    long written = 0;
    long line = 0;
    // Words are not cut, so the last may pass the target: 998 of 1000 plus "system " makes 1005.
    while (written < target) {
        // Tested between words, so a line can run past 70: 68 plus "organizations " gives 82, then
        // the break. About one break in four adds an empty line.
        if (line > 70) {
            std::fputc('\n', file);
            if (random() % 4 == 0) std::fputc('\n', file);
            line = 0;
        }
        const char* word = WORDS[random() % kWordCount];
        std::fprintf(file, "%s ", word);
        long length = static_cast<long>(std::strlen(word)) + 1;
        written += length;
        line += length;
    }
    std::fputc('\n', file);
    // Buffered text may reach the disk only here, so a full disk can show up as a failed close.
    return std::fclose(file) == 0 ? 1 : 0;
}
