// Messages shaped to hurt: deep nesting, endless header lines, huge header
// parameters, floods of encoded words, millions of empty or tiny lines. Each goes the whole road from its
// text to the token bag (the line list, the pre-processing with its part
// tree and rebuilt lines, the tokenizer) and must stay within a small multiple of
// the time a plain message takes per byte, measured in the same run (so a
// loaded machine slows the yardstick too), and a small multiple of its own size
// in heap. The budgets are generous; the code that was quadratic in any of
// these shapes misses them by far.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/preprocess/message_preprocess.h"
#include "tests/antispam/hostile_mail/counting_heap.h"

namespace {

using namespace skorvel;

// A shape may take this many times what a plain message of its size would,
// plus a little for the scheduler; linear code stays well inside.
constexpr double kTimesPlainAllowed = 6.0;
constexpr double kSlackSeconds = 2.0;
constexpr std::size_t kYardstickBytes = 512 * 1024;
constexpr double kTimesSizeAllowed = 10.0;

struct road_cost {
    double seconds;
    double times_size;  // peak heap above the start, in multiples of the message size
    int tokens;
};

// The road from the message text to its tokens, as the daemon takes it.
void tokenize_through_the_tree(const std::string& message, TQuickHashStrings& bag) {
    TSkorvelSettings settings;
    TMyStringList work;
    work.SetText(message);
    PreprocessMessage(settings, work, bag);
    PrepareForTokens(settings, work);
    TokenizeMessage(settings, work.Text(), bag);
}

road_cost run_road(const std::string& message) {
    counting_heap::reset_peak();
    const std::size_t before = counting_heap::in_use();
    const auto start = std::chrono::steady_clock::now();
    int tokens = 0;
    {
        TQuickHashStrings bag;
        tokenize_through_the_tree(message, bag);
        tokens = bag.Count();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double times = static_cast<double>(counting_heap::peak() - before) / static_cast<double>(message.size());
    return {seconds, times, tokens};
}

std::string word(unsigned n) {
    // Distinct token-character words: every line brings new tokens.
    std::string w = "w";
    do {
        w += static_cast<char>('a' + n % 26);
        n /= 26;
    } while (n);
    return w;
}

std::string body_lines(std::size_t bytes) {
    std::string text;
    for (unsigned n = 0; text.size() < bytes; ++n)
        text += "The quick brown " + word(n) + " jumps over the lazy dog, again and again and again.\r\n";
    return text;
}

std::string deep_nesting(int levels, std::size_t bodyBytes) {
    std::string m = "From: a@example.org\r\nSubject: nested\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    for (int k = 1; k < levels; ++k)
        m += "--b" + std::to_string(k - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(k) +
             "\"\r\n\r\n";
    m += "--b" + std::to_string(levels - 1) + "\r\nContent-Type: text/plain; charset=iso-8859-2\r\n\r\n";
    m += body_lines(bodyBytes);
    for (int k = levels - 1; k >= 0; --k) m += "--b" + std::to_string(k) + "--\r\n";
    return m;
}

std::string many_subject_lines(int lines) {
    std::string m = "From: a@example.org\r\n";
    for (int k = 0; k < lines; ++k) m += "Subject: " + word(static_cast<unsigned>(k)) + " offer\r\n";
    return m + "\r\nbody\r\n";
}

std::string many_parameters(std::size_t bytes) {
    std::string m = "From: a@example.org\r\nContent-Type: text/plain";
    std::string line;
    for (unsigned n = 0; m.size() < bytes; ++n) {
        line += "; p" + std::to_string(n) + "=\"v;" + std::to_string(n) + "\"";
        if (line.size() > 70) {
            m += line + "\r\n";
            line = "\t";
        }
    }
    return m + line + "; charset=utf-8\r\n\r\nbody text\r\n";
}

// Lines cost their bytes and a little more, never an object each: a message
// of millions of empty or tiny lines is held like any other.
std::string many_short_lines(const std::string& line, std::size_t bytes) {
    std::string m = "From: a@example.org\r\nSubject: short lines\r\n\r\n";
    m.reserve(m.size() + bytes + line.size());
    while (m.size() < bytes) m += line;
    return m;
}

std::string many_encoded_words(std::size_t bytes) {
    std::string m = "From: a@example.org\r\nContent-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n"
                    "Content-Type: application/octet-stream; name=\"";
    while (m.size() < bytes) m += "=?utf-8?q?a=C3=A9?= ";
    return m + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n--x--\r\n";
}

// Parts of a few bytes each, as many as fit: every one would cost an object
// and a visit of its own.
std::string many_tiny_parts(int parts) {
    std::string m = "From: a@example.org\r\nSubject: parts\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    m.reserve(static_cast<std::size_t>(parts) * 44 + 200);
    for (int k = 0; k < parts; ++k)
        m += k % 2 ? "--b\r\nContent-Type: text/plain\r\n\r\nw" + std::to_string(k) + "\r\n"
                   : std::string("--b\r\nContent-Type: image/gif\r\n\r\nR0lG\r\n");
    return m + "--b--\r\n";
}

// Seconds per byte of a plain message on the road, as the machine runs now.
// Two runs around the shape measured, the slower kept: a burst of load during
// the shape slows one of them too.
double plain_seconds_per_byte() {
    static const std::string plain = "Subject: plain\r\n\r\n" + body_lines(kYardstickBytes);
    return run_road(plain).seconds / static_cast<double>(plain.size());
}

TEST(HostileMail, EveryShapeStaysWithinItsBudget) {
    const struct {
        const char* name;
        std::string message;
    } shapes[] = {
        {"40 levels of nesting around 1.2 MB", deep_nesting(40, 1200000)},
        {"160,000 Subject lines", many_subject_lines(160000)},
        {"a Content-Type of 1.6 MB of parameters", many_parameters(1600000)},
        {"a file name of 1 MB of encoded words", many_encoded_words(1000000)},
        {"a plain 4 MB body", "Subject: plain\r\n\r\n" + body_lines(4000000)},
        {"2 MB of empty lines", many_short_lines("\r\n", 2000000)},
        {"1 MB of bare line feeds", many_short_lines("\n", 1000000)},
        {"2 MB of 5-byte lines", many_short_lines("word\n", 2000000)},
        {"2 MB of 1-byte lines", many_short_lines("x\r\n", 2000000)},
        {"1 MB of 8-bit 1-byte lines", many_short_lines("\xE9\n", 1000000)},
        {"200,000 tiny parts", many_tiny_parts(200000)},
    };
    for (const auto& shape : shapes) {
        const double before = plain_seconds_per_byte();
        road_cost cost = run_road(shape.message);
        const double per_byte = std::max(before, plain_seconds_per_byte());
        const double allowed = kTimesPlainAllowed * per_byte * static_cast<double>(shape.message.size()) + kSlackSeconds;
        std::printf("  %-42s %8zu bytes: %6.3f s (allowed %6.3f s), %5.2f x its size, %d tokens\n", shape.name,
                    shape.message.size(), cost.seconds, allowed, cost.times_size, cost.tokens);
        EXPECT_LT(cost.seconds, allowed) << shape.name;
        EXPECT_LT(cost.times_size, kTimesSizeAllowed) << shape.name;
        EXPECT_GT(cost.tokens, 0) << shape.name;
    }
}

// The tokens of the nested text are still found: the budget is not bought
// by dropping content.
std::string base64_lines(const std::string& bytes) {
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        uint32_t v = static_cast<unsigned char>(bytes[at]) << 16;
        if (at + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        if (at + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[at + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += at + 1 < bytes.size() ? alphabet[v >> 6 & 63] : '=';
        out += at + 2 < bytes.size() ? alphabet[v & 63] : '=';
        if (at % 57 == 54) out += "\r\n";
    }
    return out + "\r\n";
}

// One text part of 10 MB, in any transfer encoding, charset or line shape,
// is decoded only as far as the tokenizer could read: the working copy stays
// a small multiple of what the tokenizer reads, and the words at its start
// still become tokens.
TEST(HostileMail, OneHugeTextPartIsDecodedOnlyAsFarAsTheTokenizerReads) {
    constexpr std::size_t kSize = 10u << 20;
    const std::string head = "From: a@example.org\r\nSubject: huge\r\n";
    std::string latin2 = "openingword ";
    while (latin2.size() < kSize * 3 / 4) latin2 += "s\xB9owa w tek\xB6" "cie\n";
    std::string utf16;
    for (char c : latin2.substr(0, kSize * 3 / 8)) {
        utf16 += c;
        utf16 += '\0';
    }
    const struct {
        const char* name;
        std::string message;
    } shapes[] = {
        {"a plain body", head + "\r\nopeningword " + body_lines(kSize)},
        {"one line without a break", head + "\r\nopeningword " + std::string(kSize, 'x')},
        {"base64 ISO-8859-2", head + "Content-Type: text/plain; charset=iso-8859-2\r\n"
                                     "Content-Transfer-Encoding: base64\r\n\r\n" + base64_lines(latin2)},
        {"base64 UTF-16", head + "Content-Type: text/plain; charset=utf-16le\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\n" + base64_lines(utf16)},
        {"HTML in a multipart", head + "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n"
                                       "Content-Type: text/html\r\n\r\n<p>openingword " + body_lines(kSize) +
                                       "\r\n--b--\r\n"},
    };
    const TSkorvelSettings settings;
    const std::size_t read = kTextReadFactor * static_cast<std::size_t>(settings.bayMaxLength);
    for (const auto& shape : shapes) {
        TMyStringList work;
        work.SetText(shape.message);
        TQuickHashStrings bag;
        PreprocessMessage(settings, work, bag);
        // UTF-8 of the part's start: at most three bytes for each byte read.
        EXPECT_LT(work.Text().size(), 3 * read + 4096) << shape.name;
        PrepareForTokens(settings, work);
        TokenizeMessage(settings, work.Text(), bag);
        EXPECT_GE(bag.BagIndexOf("openingword"), 0) << shape.name;
    }
}

TEST(HostileMail, NestedTextKeepsItsWords) {
    TQuickHashStrings bag;
    tokenize_through_the_tree(deep_nesting(6, 2000), bag);
    EXPECT_NE(bag.BagFind("quick"), nullptr);
    EXPECT_NE(bag.BagFind("su*nested"), nullptr);
}

// The bag's own order is an additive hash that every anagram shares: a
// message of 100,000 anagrams must not make each look-up walk all the
// others.
TEST(HostileMail, TokensSharingOneAdditiveHashAreFoundAtOnce) {
    TQuickHashStrings bag;
    std::string token = "abcdefghi";
    const double before = plain_seconds_per_byte();
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 100000; ++k) {
        AddToken(token, "", tmCounting, bag);
        std::next_permutation(token.begin(), token.end());
    }
    AddToken("ABCDEFGHI", "", tmCounting, bag);  // the first one again, in capitals
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Measured against the whole road for a plain message of the tokens' size.
    const double plain = std::max(before, plain_seconds_per_byte()) * 100000.0 * (token.size() + 1);
    std::printf("  100,000 anagrams: %6.3f s, a plain message of their size: %6.3f s\n", seconds, plain);
    EXPECT_LT(seconds, kTimesPlainAllowed * plain + kSlackSeconds);
    EXPECT_EQ(bag.Count(), 100000);
    ASSERT_NE(bag.BagFind("abcdefghi"), nullptr);
    EXPECT_EQ(bag.BagFind("abcdefghi")->count, 2);
}

}  // namespace
