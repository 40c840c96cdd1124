/*
 * Checks base64, the encryption of stored passwords under a passphrase, and the generator of
 * random passwords. The encryption tests build on base64, because the stored text is expected to
 * be as long as the base64 of exactly the input's bytes. Decoding and decryption give optional
 * results, so a refused text can't compare equal to a plain string.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "panel/core/crypto/base64.h"
#include "panel/core/crypto/random_password.h"
#include "panel/core/crypto/stored_password.h"

namespace {

using panel::kDefaultPasswordPassphrase;

TEST(Base64, EncodesAndRejects) {
    struct Case { std::string bytes, text; };
    // The last case needs its explicit length, or the string would stop at the zero byte. FF FE 00
    // splits into the six-bit values 63, 63, 56 and 0, which is "//4A".
    const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const Case& c : cases) {
        EXPECT_EQ(panel::Base64Encode(c.bytes), c.text);
        EXPECT_EQ(panel::Base64Decode(c.text), c.bytes);
    }
    // A wrong length, too much padding, data after padding, a foreign character and a blank must
    // each give no value, not a partial result.
    for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9v!A==", "Zm 9"})
        EXPECT_FALSE(panel::Base64Decode(bad).has_value()) << bad;
}

TEST(StoredPassword, RoundTripsWithTheLengthOfTheInput) {
    for (std::string plain : {std::string(""), std::string("abc"), std::string("x"),
                              std::string("S3cr\xe4t with \"quotes\" and \\ blanks"), std::string(100, 'z')}) {
        std::string stored = panel::EncryptStoredPassword(kDefaultPasswordPassphrase, plain);
        // Four characters for each started group of three bytes: 100 bytes give 102 / 3 * 4 = 136.
        // Block padding or a stored vector would make the text longer.
        EXPECT_EQ(stored.size(), (plain.size() + 2) / 3 * 4) << plain;
        EXPECT_EQ(panel::DecryptStoredPassword(kDefaultPasswordPassphrase, stored), plain);
    }
}

TEST(StoredPassword, SameInputSameTextAndPassphraseMatters) {
    std::string a = panel::EncryptStoredPassword(kDefaultPasswordPassphrase, "abc");
    EXPECT_EQ(a.size(), 4u);
    EXPECT_EQ(panel::EncryptStoredPassword(kDefaultPasswordPassphrase, "abc"), a);
    std::string b = panel::EncryptStoredPassword("another passphrase", "abc");
    EXPECT_NE(b, a);
    // Passes for garbage as well as for no value; only the right plain text is ruled out.
    EXPECT_NE(panel::DecryptStoredPassword("another passphrase", a), "abc");
    // CFB8 carries each cipher byte into the next: a change in the first
    // byte changes every later one.
    std::string p1 = panel::EncryptStoredPassword(kDefaultPasswordPassphrase, "Aaaaaaaaa");
    std::string p2 = panel::EncryptStoredPassword(kDefaultPasswordPassphrase, "Baaaaaaaa");
    // Four characters hold the first three bytes, so only bytes with the same plain "a" in both
    // inputs are compared.
    EXPECT_NE(p1.substr(4), p2.substr(4));
}

TEST(StoredPassword, TextThatIsNotBase64IsRefused) {
    EXPECT_FALSE(panel::DecryptStoredPassword(kDefaultPasswordPassphrase, "not base64!").has_value());
}

TEST(RandomPassword, UsesExactlyTheGivenAlphabet) {
    const std::string letters = panel::kPasswordLetters;
    const std::string all = letters + panel::kPasswordSpecials;
    EXPECT_EQ(letters.size(), 52u);
    EXPECT_EQ(all.size(), 65u);
    std::set<char> seen_letters, seen_all;
    // With even draws, a given one of 65 characters is missed in 2000 tries with a chance of about
    // 3 in 10^14, so a failure here isn't bad luck.
    for (int i = 0; i < 200; ++i) {
        std::string p = panel::RandomPassword(10, false);
        ASSERT_EQ(p.size(), 10u);
        for (char c : p) { ASSERT_NE(letters.find(c), std::string::npos) << p; seen_letters.insert(c); }
        std::string q = panel::RandomPassword(10, true);
        ASSERT_EQ(q.size(), 10u);
        for (char c : q) { ASSERT_NE(all.find(c), std::string::npos) << q; seen_all.insert(c); }
    }
    // 2000 draws from 52 or 65 characters reach every one of them.
    EXPECT_EQ(seen_letters.size(), 52u);
    EXPECT_EQ(seen_all.size(), 65u);
    EXPECT_EQ(panel::RandomPassword(1, true).size(), 1u);
    EXPECT_EQ(panel::RandomPassword(0, true), "");
}

}  // namespace
