/*
 * Compares MD5 digests with known values, and checks that the way the input is cut into updates
 * does not change the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/crypto/md5.h"

namespace {

struct md5_case {
    std::string text;
    const char* hex;
};

TEST(Md5, Rfc1321TestSuite) {
    const md5_case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // 56 bytes: the length no longer fits the first padding block.
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    };
    for (const auto& c : cases) {
        // 32 hex digits and the closing NUL.
        char out[33];
        md5_hex(c.text.c_str(), out);
        EXPECT_STREQ(out, c.hex) << c.text.size() << " bytes";
    }
}

TEST(Md5, PiecewiseUpdatesEqualOneUpdate) {
    std::string text(1000, '\0');
    // The multiplier is odd, so the values run through all 256 bytes, NUL included; that is why
    // this test passes lengths instead of using md5_hex.
    for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<char>(i * 7);
    md5_context whole, pieces;
    md5_init(&whole);
    md5_update(&whole, text.data(), 1000);
    md5_init(&pieces);
    for (size_t at = 0; at < text.size();) {
        // Piece lengths vary from 1 to 70: the first are 1, 2, 4, 8, 16 and 32, and then 64 bytes
        // are added at position 63, across a block boundary. The minimum keeps the last piece
        // inside the text.
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(1 + at % 70, text.size() - at));
        md5_update(&pieces, text.data() + at, n);
        at += n;
    }
    uint8_t a[16], b[16];
    md5_final(a, &whole);
    md5_final(b, &pieces);
    EXPECT_EQ(0, memcmp(a, b, 16));
}

}  // namespace
