/*
 * Implements the encrypting direction of Twofish. The permutations q0 and q1 are built at compile
 * time; the constructor then expands the key into 40 subkeys and two to four S-box key words, and
 * EncryptBlock uses both over 16 rounds. The key schedule and the rounds share the function h: the
 * schedule gives it the key's own words, while g gives it the S-box key words. After construction
 * the key material changes only through Wipe, so encrypting leaves the object as it was.
 */
#include "panel/core/crypto/twofish.h"

#include <cstring>

namespace panel {
namespace {

// The nibble tables from which the two fixed permutations q0 and q1 are built.
constexpr std::uint8_t kQ0Tables[4][16] = {
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}};
constexpr std::uint8_t kQ1Tables[4][16] = {
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}};

constexpr std::uint8_t ror4(std::uint8_t x) { return static_cast<std::uint8_t>(((x >> 1) | (x << 3)) & 0xF); }

// Splits the byte into two nibbles, mixes and substitutes them twice, and joins them with b4 as
// the high half. With the q0 tables, 0 gives a2 = 8 and b2 = 0xE, then a3 = 6 and b3 = 0xF, then
// a4 = 9 and b4 = 0xA, so q0[0] is 0xA9.
constexpr std::uint8_t permute(const std::uint8_t (&t)[4][16], std::uint8_t x) {
    std::uint8_t a = x >> 4, b = x & 0xF;
    // Masking 8 * a with 0xF leaves only the lowest bit of a, moved to bit 3.
    std::uint8_t a1 = a ^ b, b1 = static_cast<std::uint8_t>(a ^ ror4(b) ^ ((8 * a) & 0xF));
    std::uint8_t a2 = t[0][a1], b2 = t[1][b1];
    std::uint8_t a3 = a2 ^ b2, b3 = static_cast<std::uint8_t>(a2 ^ ror4(b2) ^ ((8 * a2) & 0xF));
    std::uint8_t a4 = t[2][a3], b4 = t[3][b3];
    return static_cast<std::uint8_t>((b4 << 4) | a4);
}

struct Permutations {
    std::uint8_t q0[256], q1[256];
    constexpr Permutations() : q0{}, q1{} {
        for (int i = 0; i < 256; ++i) {
            q0[i] = permute(kQ0Tables, static_cast<std::uint8_t>(i));
            q1[i] = permute(kQ1Tables, static_cast<std::uint8_t>(i));
        }
    }
};
constexpr Permutations kQ;

// Multiplication in GF(2^8) modulo the given primitive polynomial.
constexpr std::uint8_t gf_mul(std::uint8_t a, std::uint8_t b, unsigned poly) {
    unsigned r = 0, x = a;
    for (; b; b >>= 1) {
        if (b & 1) r ^= x;
        x <<= 1;
        // Reducing as soon as bit 8 appears keeps x within a byte: with kMdsPoly, 0x80 doubles to
        // 0x100 and becomes 0x69.
        if (x & 0x100) x ^= poly;
    }
    return static_cast<std::uint8_t>(r);
}

constexpr unsigned kMdsPoly = 0x169;  // x^8 + x^6 + x^5 + x^3 + 1
constexpr unsigned kRsPoly = 0x14D;   // x^8 + x^6 + x^3 + x^2 + 1

constexpr std::uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
constexpr std::uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                                    {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                                    {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                                    {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

constexpr std::uint32_t rol(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr std::uint32_t ror(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::uint8_t byte_of(std::uint32_t w, int i) { return static_cast<std::uint8_t>(w >> (8 * i)); }

std::uint32_t load_le(const std::uint8_t* p) {
    // The cast matters for the top byte: as a promoted int, a value of 0x80 or more would be
    // shifted into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The key-dependent function h: the q layers with the key words l[k-1]..l[0],
// then the MDS matrix.
std::uint32_t h(std::uint32_t x, const std::uint32_t* l, int k) {
    std::uint8_t y[4] = {byte_of(x, 0), byte_of(x, 1), byte_of(x, 2), byte_of(x, 3)};
    const std::uint8_t* q0 = kQ.q0;
    const std::uint8_t* q1 = kQ.q1;
    // Longer keys add layers in front: four key words start here, three start at the next test,
    // and two go straight to the common part. The choice of q0 or q1 differs by byte and layer and
    // must stay exactly so.
    if (k == 4) {
        y[0] = q1[y[0]] ^ byte_of(l[3], 0);
        y[1] = q0[y[1]] ^ byte_of(l[3], 1);
        y[2] = q0[y[2]] ^ byte_of(l[3], 2);
        y[3] = q1[y[3]] ^ byte_of(l[3], 3);
    }
    if (k >= 3) {
        y[0] = q1[y[0]] ^ byte_of(l[2], 0);
        y[1] = q1[y[1]] ^ byte_of(l[2], 1);
        y[2] = q0[y[2]] ^ byte_of(l[2], 2);
        y[3] = q0[y[3]] ^ byte_of(l[2], 3);
    }
    y[0] = q1[q0[q0[y[0]] ^ byte_of(l[1], 0)] ^ byte_of(l[0], 0)];
    y[1] = q0[q0[q1[y[1]] ^ byte_of(l[1], 1)] ^ byte_of(l[0], 1)];
    y[2] = q1[q1[q0[y[2]] ^ byte_of(l[1], 2)] ^ byte_of(l[0], 2)];
    y[3] = q0[q1[q1[y[3]] ^ byte_of(l[1], 3)] ^ byte_of(l[0], 3)];
    std::uint32_t z = 0;
    for (int row = 0; row < 4; ++row) {
        std::uint8_t v = 0;
        // Addition in this field is XOR, so this is a matrix product; row 0 becomes the lowest
        // byte of z.
        for (int col = 0; col < 4; ++col) v ^= gf_mul(kMds[row][col], y[col], kMdsPoly);
        z |= static_cast<std::uint32_t>(v) << (8 * row);
    }
    return z;
}

}  // namespace

Twofish::Twofish(const std::uint8_t* key, std::size_t key_len) {
    // Bytes beyond 32 are ignored, since the copy below must fit into padded.
    if (key_len > 32) key_len = 32;
    std::uint8_t padded[32] = {};
    std::memcpy(padded, key, key_len);
    // A 20-byte SHA-1 digest gives 3 words, that is 24 bytes, of which the last four are zero.
    key_words_ = key_len <= 16 ? 2 : key_len <= 24 ? 3 : 4;
    const int k = key_words_;

    std::uint32_t even[4] = {}, odd[4] = {};
    for (int i = 0; i < k; ++i) {
        // Each 8 bytes of key are split in two: bytes 0 to 3 go to even[0], bytes 4 to 7 to
        // odd[0].
        even[i] = load_le(padded + 8 * i);
        odd[i] = load_le(padded + 8 * i + 4);
    }
    // The S-box key words come from the RS code over each 64 bits of key,
    // in reverse order.
    for (int i = 0; i < k; ++i) {
        std::uint32_t s = 0;
        for (int row = 0; row < 4; ++row) {
            std::uint8_t v = 0;
            for (int col = 0; col < 8; ++col) v ^= gf_mul(kRs[row][col], padded[8 * i + col], kRsPoly);
            s |= static_cast<std::uint32_t>(v) << (8 * row);
        }
        // With k = 3 the first eight key bytes end up in sbox_key_[2], the word that h applies
        // first.
        sbox_key_[k - 1 - i] = s;
    }
    // Multiplying by rho repeats a small number in all four bytes: i = 3 gives h the inputs
    // 0x06060606 and 0x07070707.
    constexpr std::uint32_t rho = 0x01010101;
    for (std::uint32_t i = 0; i < 20; ++i) {
        std::uint32_t a = h(2 * i * rho, even, k);
        std::uint32_t b = rol(h((2 * i + 1) * rho, odd, k), 8);
        // These sums are meant to wrap modulo 2^32, which unsigned arithmetic guarantees; the sums
        // in EncryptBlock rely on the same.
        subkeys_[2 * i] = a + b;
        subkeys_[2 * i + 1] = rol(a + 2 * b, 9);
    }
    // Writing through a volatile pointer keeps the compiler from dropping stores to an array that
    // is not read again.
    volatile std::uint8_t* wipe = padded;
    for (std::size_t i = 0; i < sizeof padded; ++i) wipe[i] = 0;
}

Twofish::~Twofish() { Wipe(); }

// May be called before the destructor, which runs it again. The word count stays, so EncryptBlock
// would still run, but with zero keys.
void Twofish::Wipe() {
    volatile std::uint32_t* p = subkeys_;
    for (std::size_t i = 0; i < 40; ++i) p[i] = 0;
    p = sbox_key_;
    for (std::size_t i = 0; i < 4; ++i) p[i] = 0;
}

std::uint32_t Twofish::g(std::uint32_t x) const { return h(x, sbox_key_, key_words_); }

Twofish::Block Twofish::EncryptBlock(const Block& plain) const {
    std::uint32_t r[4];
    // Subkeys 0 to 3 are mixed into the input, 4 to 7 into the output, and 8 to 39 are used in
    // pairs by the rounds.
    for (int i = 0; i < 4; ++i) r[i] = load_le(plain.data() + 4 * i) ^ subkeys_[i];
    for (int round = 0; round < 16; ++round) {
        std::uint32_t t0 = g(r[0]);
        std::uint32_t t1 = g(rol(r[1], 8));
        std::uint32_t f0 = t0 + t1 + subkeys_[2 * round + 8];
        std::uint32_t f1 = t0 + 2 * t1 + subkeys_[2 * round + 9];
        // One word is rotated after the XOR and the other before it; swapping either order gives a
        // different cipher.
        std::uint32_t n2 = ror(r[2] ^ f0, 1);
        std::uint32_t n3 = rol(r[3], 1) ^ f1;
        // The old halves must move before r[0] and r[1] are overwritten.
        r[2] = r[0];
        r[3] = r[1];
        r[0] = n2;
        r[1] = n3;
    }
    Block out;
    for (int i = 0; i < 4; ++i) {
        // The last round also swapped the halves; starting at r[2] undoes that, so the words leave
        // in the order 2, 3, 0, 1.
        std::uint32_t w = r[(i + 2) % 4] ^ subkeys_[i + 4];
        for (int b = 0; b < 4; ++b) out[4 * i + b] = byte_of(w, b);
    }
    return out;
}

}  // namespace panel
