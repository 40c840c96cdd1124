// The stored form of a message in a Unix mailbox, whatever the block bounds.
#include <gtest/gtest.h>

#include <string>

#include "mailcore/store/formats/unix_mailbox/from_line_writer.h"

namespace {

// Feeds one writer the text in pieces of at most block bytes. With block 3, "From x\r\n" arrives
// as "Fro", "m x" and "\r\n", so the writer has to carry a half-matched prefix from one put to the
// next.
std::string stored(const std::string& text, size_t block) {
    from_line_writer writer;
    std::string out;
    for (size_t at = 0; at < text.size(); at += block)
        writer.put(text.data() + at, std::min(block, text.size() - at), out);
    // finish settles what the last put had to leave open: a held-back "Fro", or the line end
    // missing after "no end". Empty text skips the loop, so here finish must add nothing to out.
    writer.finish(out);
    return out;
}

TEST(FromLineWriter, SeparatorLookalikesAreQuotedAndLineEndsMadeCrLf) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"body From line", "a\r\nFrom me\r\n", "a\r\n>From me\r\n"},
        {"From at the very start", "From x\r\n", ">From x\r\n"},
        {"already quoted stays one deeper", ">From x\n", ">From x\r\n"},
        {"only at a line start", "say From here\r\n", "say From here\r\n"},
        {"not without the blank", "Fromage\r\nFrom\r\n", "Fromage\r\nFrom\r\n"},
        {"From: header kept", "From: a\r\n", "From: a\r\n"},
        {"lower case is no separator", "from me\r\n", "from me\r\n"},
        {"bare LF becomes CR LF", "a\nb\n", "a\r\nb\r\n"},
        {"a CR on its own stays", "a\rb\r\n", "a\rb\r\n"},
        {"a last line gets its end", "no end", "no end\r\n"},
        {"a held-back prefix at the end", "x\r\nFro", "x\r\nFro\r\n"},
        {"NUL bytes kept", std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5)},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4096}}) {
            // Block 1 splits each CR LF pair and each "From "; block 4096 hands over every text
            // here in a single put.
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
            EXPECT_EQ(stored(c.text, block), c.expected);
        }
}

}  // namespace
