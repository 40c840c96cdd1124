#include <gtest/gtest.h>

#include "antispam/lib/encoded_words.h"

using namespace skorvel;

namespace {

TEST(DecodeHeaderText, Cases) {
    struct Case { const char* value; int target; std::string want; } cases[] = {
        {"plain subject", 0, "plain subject"},
        {"=?iso-8859-1?q?caf=E9?=", 0, "caf\xE9"},
        {"=?ISO-8859-1?Q?caf=E9?=", 27, "caf\xC3\xA9"},
        {"=?utf-8?b?Y2Fmw6k=?=", 0, "caf\xE9"},            // lower-case b is B
        {"=?UTF-8?B?Y2Fmw6k=?=", 27, "caf\xC3\xA9"},
        // Blanks between two encoded words go; ordinary words keep theirs.
        {"=?us-ascii?q?a?= =?us-ascii?q?b?=", 0, "ab"},
        {"=?us-ascii?q?a?=\r\n\t=?us-ascii?q?b?=", 0, "ab"},
        {"Re: =?us-ascii?q?a?= and more", 0, "Re: a and more"},
        {"  =?us-ascii?q?a?=", 0, "a"},
        // An opening without an end: nothing is decoded.
        {"=?utf-8?q?never closed", 0, "=?utf-8?q?never closed"},
        {"=?us-ascii?q?a?= =?utf-8?q?open", 0, "a =?utf-8?q?open"},
        // A "?" inside the text that is not followed by "=".
        {"=?us-ascii?q?why?not?=", 0, "why?not"},
        {"=?x-unknown?q?=E9?=", 15, "\xE9"},               // unknown charset: Latin-1
        {"=?us-ascii?q?a=5Fb_c?=", 0, "a_b c"},
        {"=?us-ascii?x?abc?=", 0, "=?us-ascii?x?abc?="},   // unknown encoding letter
        {"=?us-ascii?qq?abc?=", 0, "=?us-ascii?qq?abc?="}, // not one letter
        {"=?iso-8859-2*pl?q?=A1?=", 27, "\xC4\x84"},       // language suffix dropped
        {"=?utf-8?q?" "?=", 0, ""},  // empty text
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHeaderText(c.value, static_cast<CharsetId>(c.target)), c.want) << c.value;
}

TEST(EncodedWordEnd, FindsTheThirdMarkFollowedByEquals) {
    EXPECT_EQ(EncodedWordEnd("=?a?q?b?=", 1), 8);
    EXPECT_EQ(EncodedWordEnd("x =?a?q?b?= y", 3), 10);
    EXPECT_EQ(EncodedWordEnd("=?a?q?=b?=", 1), 9);  // "?=" right after the letter is too early
    EXPECT_EQ(EncodedWordEnd("=?a?q?b", 1), 0);
    EXPECT_EQ(EncodedWordEnd("=?a?q?b?=", 0), 0);
}

}  // namespace
