// Rewriting a message's header in place.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "mailcore/store/headers/rewrite_message_headers.h"
#include "tests/support/test_support.h"

namespace {

TEST(RewriteMessageHeaders, DropsByNameAndPatternAddsAtTheEndKeepsTheBody) {
    testsupport::ScratchDir dir("rwh");
    // The body begins with the blank line that ends the header and holds a NUL, so its length
    // comes from sizeof, not from strlen.
    static const char raw[] = "\r\nbody line\r\n\0 with a NUL\r\n";
    std::string body(raw, sizeof raw - 1);
    std::string path = dir.file("MSG.QDF");
    testsupport::write_file(path,
                            "From: a@b.example\nX-UC-Weight: [#   ] 12\r\n\tcontinued\r\nSubject: hi   \r\n"
                            "X-Trace: keep me\r\nx-cc-diagnostic : old\r\nX-Trace: drop 17\r\n" + body);
    const char* add[] = {"X-UC-Weight: [##  ] 25\r\n", "X-New: 1", nullptr};
    // A bare name removes every field of that name in any case, with its continuation lines; a
    // pattern with a value removes only matching ones, so "X-Trace: keep me" stays.
    const char* remove[] = {"X-UC-WEIGHT", "X-CC-Diagnostic", "X-Trace: drop*", nullptr};
    ASSERT_EQ(rewrite_message_headers(path.c_str(), add, remove), 1);
    // Kept lines lose trailing blanks and get CR LF, even the first, which ended in LF alone.
    // Added lines come last, with or without their own line end.
    EXPECT_EQ(testsupport::read_file(path), "From: a@b.example\r\nSubject: hi\r\nX-Trace: keep me\r\n"
                                            "X-UC-Weight: [##  ] 25\r\nX-New: 1\r\n" + body);
    EXPECT_FALSE(testsupport::file_exists(dir.file("MSG.$$$")));

    // The temporary name of a ".$$$" file is ".$$1".
    std::string odd = dir.file("ODD.$$$");
    testsupport::write_file(odd, "A: 1\r\n\r\nx");
    // Both lists may be null.
    ASSERT_EQ(rewrite_message_headers(odd.c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(testsupport::read_file(odd), "A: 1\r\n\r\nx");

    EXPECT_EQ(rewrite_message_headers(dir.file("missing").c_str(), add, nullptr), 0);
}

TEST(RewriteMessageHeaders, AFailedRewriteLeavesTheMessageAsItWas) {
    testsupport::ScratchDir dir("rwf");
    std::string path = dir.file("MSG.QDF");
    testsupport::write_file(path, "A: 1\r\n\r\nbody");
    // The temporary file cannot be made: a directory holds its name.
    CreateDirectoryA(dir.file("MSG.$$$").c_str(), nullptr);
    const char* add[] = {"B: 2", nullptr};
    EXPECT_EQ(rewrite_message_headers(path.c_str(), add, nullptr), 0);
    // The original has to survive untouched when the temporary file cannot be written.
    EXPECT_EQ(testsupport::read_file(path), "A: 1\r\n\r\nbody");
}

}  // namespace
