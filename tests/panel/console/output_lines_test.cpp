/*
 * Feeds text in pieces to panel::OutputLines, collects the lines its callback receives and
 * compares them with the expected ones for each way of ending a line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/core/console/output_lines.h"

namespace {

TEST(OutputLines, CutsAtEveryKindOfLineEnd) {
    struct Case { std::vector<std::string> pieces; std::vector<std::string> lines; };
    const Case cases[] = {
        {{"a\r\nb\nc\rd"}, {"a", "b", "c", "d"}},
        {{"a\r", "\nb\r\n"}, {"a", "b"}},          // CR LF split across two reads
        {{"\r\n\r\n"}, {"", ""}},                   // empty lines stay
        {{"par", "tial"}, {"partial"}},             // unfinished last line
        {{""}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        panel::OutputLines lines([&](const std::string& l) { got.push_back(l); });
        for (const std::string& p : c.pieces) lines.Feed(p.data(), p.size());
        // Has to come before the comparison: "d" and "partial" have no line end after them and are
        // expected all the same.
        lines.Finish();
        EXPECT_EQ(got, c.lines);
    }
}

}  // namespace
