/*
 * Checks the Twofish block cipher and the CFB8 mode that runs on it. The cipher is held against
 * fixed known answers, against a chain that feeds each result into the next round, and against
 * libgcrypt with the same key. Tables are kept as hex text, which the helpers turn into key bytes
 * and blocks, and results are turned back into text for comparison. For CFB8 both sides first
 * encrypt a zero block to get the initial vector, and these vectors must agree before the mode's
 * output can.
 */
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/core/crypto/cfb8.h"
#include "panel/core/crypto/twofish.h"

namespace {

using panel::Twofish;

// Takes two digits at a time, so "9F58" gives 0x9F and 0x58. The bound i + 1 drops a single digit
// left at the end.
std::vector<std::uint8_t> hex(const std::string& s) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

std::string to_hex(const Twofish::Block& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    // High half first, so 0x9F gives "9F". The digits are upper case because results are compared
    // with the tables as text.
    for (auto c : b) { s += d[c >> 4]; s += d[c & 15]; }
    return s;
}

// The text must not hold more bytes than a block, as the copy runs to the end of v. Shorter text
// leaves the remaining bytes zero.
Twofish::Block block(const std::string& h) {
    Twofish::Block b{};
    auto v = hex(h);
    std::copy(v.begin(), v.end(), b.begin());
    return b;
}

// Known answers published with the cipher, one table per key length.
struct Vector { const char* key; const char* plain; const char* cipher; };
const Vector kPublished[] = {
    {"00000000000000000000000000000000", "00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
    {"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000", "EFA71F788965BD4453F860178FC19101"},
    {"0123456789ABCDEFFEDCBA98765432100011223344556677", "00000000000000000000000000000000", "CFD1D2E5A9BE9CDF501F13B892BD2248"},
    {"0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000", "57FF739D4DC92C1BD7FC01700CC8216F"},
    {"0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "00000000000000000000000000000000", "37527BE0052334B89F0CFCCAE87CFA20"},
};

TEST(Twofish, PublishedVectorsForEveryKeyLength) {
    for (const Vector& v : kPublished) {
        // The length of the text chooses the key size: 32, 48 or 64 digits give 16, 24 or 32
        // bytes.
        auto key = hex(v.key);
        Twofish tf(key.data(), key.size());
        EXPECT_EQ(to_hex(tf.EncryptBlock(block(v.plain))), v.cipher) << "key " << v.key;
    }
}

// The published iterated test: from zero, each step's key is the previous
// two ciphertexts and its plaintext the last one; the 49th result is known.
TEST(Twofish, PublishedIteratedChains) {
    struct Chain { std::size_t key_len; const char* final_cipher; };
    const Chain chains[] = {{16, "5D9D4EEFFA9151575524F115815A12E0"},
                            {24, "E75449212BEEF9F4A390BD860A640941"},
                            {32, "37FE26FF1CF66175F5DDF4C33B97A205"}};
    for (const Chain& c : chains) {
        std::vector<std::uint8_t> key(c.key_len, 0);
        Twofish::Block plain{}, cipher{};
        for (int i = 0; i < 49; ++i) {
            // The key changes in each round, so each round needs its own cipher object.
            Twofish tf(key.data(), key.size());
            cipher = tf.EncryptBlock(plain);
            // key <- (previous plaintext, previous key's head), plain <- cipher
            std::vector<std::uint8_t> next(c.key_len);
            std::copy(plain.begin(), plain.end(), next.begin());
            // A 24-byte key takes 16 bytes from plain and 8 from the old key, a 32-byte key 16 and
            // 16; for a 16-byte key nothing is copied here. Both copies must be done before key
            // and plain are overwritten below.
            std::copy(key.begin(), key.begin() + (c.key_len - 16), next.begin() + 16);
            key = next;
            plain = cipher;
        }
        EXPECT_EQ(to_hex(cipher), c.final_cipher) << c.key_len * 8 << "-bit chain";
    }
}

TEST(Twofish, ShortKeysArePaddedWithZeroBytes) {
    std::vector<std::uint8_t> key = hex("0123456789ABCDEFFEDCBA98765432100011223344556677");
    std::vector<std::uint8_t> key160(key.begin(), key.begin() + 20);
    std::vector<std::uint8_t> key192 = key160;
    // Adds the four zero bytes that the cipher has to supply by itself for the 20-byte key.
    key192.resize(24, 0);
    Twofish a(key160.data(), key160.size()), b(key192.data(), key192.size());
    Twofish::Block p = block("00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(a.EncryptBlock(p), b.EncryptBlock(p));
}

// libgcrypt's Twofish is right for the key lengths it takes; its CFB8 mode
// checks ours with the same initial vector.
TEST(Twofish, AgreesWithLibgcryptInEcbAndCfb8) {
    // libgcrypt initialises itself in this call, so it comes before the library's other functions.
    gcry_check_version(nullptr);
    std::vector<std::uint8_t> key(32);
    for (int i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const std::string text = "a password, longer than one block: \x01\xff\x80 end";

    gcry_cipher_hd_t ecb, cfb;
    ASSERT_EQ(gcry_cipher_open(&ecb, GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_ECB, 0), 0u);
    ASSERT_EQ(gcry_cipher_setkey(ecb, key.data(), key.size()), 0u);
    Twofish::Block iv{};
    // With a null input libgcrypt encrypts the output buffer in place, so the zero block in iv is
    // replaced by its ciphertext.
    ASSERT_EQ(gcry_cipher_encrypt(ecb, iv.data(), iv.size(), nullptr, 0), 0u);
    gcry_cipher_close(ecb);

    ASSERT_EQ(gcry_cipher_open(&cfb, GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_CFB8, 0), 0u);
    ASSERT_EQ(gcry_cipher_setkey(cfb, key.data(), key.size()), 0u);
    ASSERT_EQ(gcry_cipher_setiv(cfb, iv.data(), iv.size()), 0u);
    std::string theirs = text;
    ASSERT_EQ(gcry_cipher_encrypt(cfb, theirs.data(), theirs.size(), nullptr, 0), 0u);
    gcry_cipher_close(cfb);

    Twofish tf(key.data(), key.size());
    Twofish::Block our_iv = tf.EncryptBlock(Twofish::Block{});
    EXPECT_EQ(our_iv, iv);
    panel::Cfb8 enc(tf, our_iv);
    EXPECT_EQ(enc.Encrypt(text), theirs);
    // Decryption has to start from the same vector as encryption did, so it gets its own object
    // instead of going on with enc.
    panel::Cfb8 dec(tf, our_iv);
    EXPECT_EQ(dec.Decrypt(theirs), text);
}

}  // namespace
