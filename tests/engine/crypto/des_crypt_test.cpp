#include <gtest/gtest.h>

#include "mailcore/engine/crypto/des_crypt.h"

namespace {

struct crypt_case {
    const char* key;
    const char* salt;
    const char* expected;  // as computed by the C library's crypt(3)
};

const crypt_case cases[] = {
    {"password", "ab", "abJnggxhB/yWI"},
    {"test", "aa", "aaqPiZY5xR5l."},
    {"", "..", "..X8NBuQ4l6uQ"},
    {"longerthan8chars", "zz", "zz6XwEAsbAWcE"},
    {"longerthaXXXXXX", "zz", "zz6XwEAsbAWcE"},  // only 8 characters count
    {"Tolvane!", "Q3", "Q3qdYhQcrAV0U"},
    {"x", "/.", "/.FLrgH5bs.aI"},
    {"\x7fhigh", "9Z", "9Z.LUQl1Of8QM"},
    {"abc", "a", "aaMjTET7rKV4Y"},  // a missing second salt character repeats the first
};

TEST(DesCrypt, MatchesTheStandardHash) {
    for (const auto& c : cases) {
        EXPECT_STREQ(des_crypt(c.key, c.salt), c.expected) << c.key << " / " << c.salt;
    }
}

}  // namespace
