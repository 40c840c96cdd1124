/*
 * Checks the in-place line and path helpers on short literal texts, comparing both what they
 * return and what they leave in the buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/text/text_lines.h"

namespace {

TEST(TextLines, TrimmingAndQuotes) {
    char a[] = "value \t\r\n\r\n";
    // The result is the index of the last character kept, not a length: "value \t" has seven
    // characters, so 6, and a text of line ends alone gives -1.
    EXPECT_EQ(strip_line_end(a), 6);  // blanks stay: only line ends go
    EXPECT_STREQ(a, "value \t");
    trim_right(a);
    EXPECT_STREQ(a, "value");
    char empty[] = "\r\n";
    EXPECT_EQ(strip_line_end(empty), -1);

    EXPECT_STREQ(skip_blanks(" \t\v\f\r\nx y"), "x y");

    struct {
        const char* in;
        const char* out;
    } quotes[] = {{"\"quoted\"", "quoted"}, {"\"open", "open"}, {"plain\"", "plain\""}, {"\"", ""}, {"", ""}};
    // An opening quote decides: with one, a closing quote is dropped too if present; without one,
    // a closing quote stays.
    for (const auto& q : quotes) {
        char text[32];
        strcpy(text, q.in);
        unquote_text(text);
        EXPECT_STREQ(text, q.out) << q.in;
    }
}

TEST(TextLines, PathParts) {
    struct {
        const char* path;
        const char* name;
        const char* extension;  // null: none
    } cases[] = {
        {"C:\\dir.x\\file.tar.gz", "file.tar.gz", ".gz"},
        {"C:name", "name", nullptr},
        {"a/b/c.TXT", "c.TXT", ".TXT"},
        {"dir.d\\noext", "noext", nullptr},
        {"plain", "plain", nullptr},
        {"trailing\\", "", nullptr},
    };
    // A dot counts only after the last separator, so dir.d\noext has no extension.
    for (const auto& c : cases) {
        EXPECT_STREQ(file_name_part(c.path), c.name) << c.path;
        const char* extension = file_extension(c.path);
        if (c.extension) {
            ASSERT_NE(extension, nullptr) << c.path;
            EXPECT_STREQ(extension, c.extension);
        } else {
            EXPECT_EQ(extension, nullptr) << c.path;
        }
    }
    char path[] = "a/b\\c/d";
    to_backslashes(path);
    EXPECT_STREQ(path, "a\\b\\c\\d");
}

}  // namespace
