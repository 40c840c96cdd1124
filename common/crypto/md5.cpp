/*
 * Computes MD5 digests in pieces. A context must go through md5_init, then any number of
 * md5_update calls, then md5_final, which pads the text through md5_update itself and wipes the
 * context. Input collects in the context's 64-byte buffer, and each full buffer is folded into the
 * four state words by transform. The bit count serves both as the length appended at the end and
 * as the fill position of the buffer.
 */
#include "common/crypto/md5.h"

#include <cstdio>
#include <cstring>

namespace {

const uint32_t sine_table[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// One row per round of sixteen steps; the four rotations of a row repeat in turn.
const int shift_amounts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline uint32_t rotate_left(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; i++) {
        // Words are assembled low byte first from single bytes, so the result does not depend on
        // the host's byte order or on alignment.
        x[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int step = 0; step < 64; step++) {
        int round = step / 16;
        uint32_t f;
        int index;
        // Each round reads all sixteen words once in its own order: round 1 starts with words 1, 6
        // and 11 (step 16 gives 81 % 16 = 1).
        switch (round) {
        case 0: f = (b & c) | (~b & d); index = step; break;
        case 1: f = (d & b) | (~d & c); index = (5 * step + 1) % 16; break;
        case 2: f = b ^ c ^ d; index = (3 * step + 5) % 16; break;
        default: f = c ^ (b | ~d); index = (7 * step) % 16; break;
        }
        uint32_t next = b + rotate_left(a + f + sine_table[step] + x[index], shift_amounts[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void md5_init(md5_context* context) {
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->bits[0] = context->bits[1] = 0;
}

void md5_update(md5_context* context, const void* bytes, uint32_t length) {
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    // The fill position comes from the bit count: after 70 bytes it is 560, and 560 / 8 modulo 64
    // gives 6.
    uint32_t used = (context->bits[0] >> 3) & 63;
    uint32_t low = context->bits[0] + (length << 3);
    // Unsigned addition wraps, so a sum smaller than the old low word means a carry into the high
    // word.
    if (low < context->bits[0]) context->bits[1]++;
    context->bits[0] = low;
    // The shift by 3 above drops the top three bits of the length; they belong in the high word.
    // 0x20000000 bytes add 0 to the low word and 1 here.
    context->bits[1] += length >> 29;

    while (length > 0) {
        uint32_t take = 64 - used < length ? 64 - used : length;
        std::memcpy(context->buffer + used, input, take);
        used += take;
        input += take;
        length -= take;
        if (used == 64) {
            transform(context->state, context->buffer);
            used = 0;
        }
    }
}

void md5_final(uint8_t digest[16], md5_context* context) {
    uint8_t length_bytes[8];
    // The length is saved before padding, because md5_update counts the padding bytes as well.
    for (int i = 0; i < 4; i++) {
        length_bytes[i] = static_cast<uint8_t>(context->bits[0] >> (8 * i));
        length_bytes[4 + i] = static_cast<uint8_t>(context->bits[1] >> (8 * i));
    }
    static const uint8_t padding[64] = {0x80};
    uint32_t used = (context->bits[0] >> 3) & 63;
    // Padding stops 8 bytes short of a block end, leaving room for the length. With 3 bytes used
    // it adds 53; with 60 used the length no longer fits, so it adds 60 and runs into another
    // block. At least one byte is always added.
    md5_update(context, padding, used < 56 ? 56 - used : 120 - used);
    md5_update(context, length_bytes, 8);
    for (int i = 0; i < 4; i++) {
        for (int b = 0; b < 4; b++) digest[4 * i + b] = static_cast<uint8_t>(context->state[i] >> (8 * b));
    }
    // The finished context is wiped: it held the text's last block.
    volatile uint8_t* wipe = reinterpret_cast<volatile uint8_t*>(context);
    // Writing through a volatile pointer keeps the compiler from dropping the wipe as a dead
    // store.
    for (size_t i = 0; i < sizeof *context; i++) wipe[i] = 0;
}

void md5_hex(const char* text, char* out) {
    md5_context context;
    md5_init(&context);
    md5_update(&context, text, static_cast<uint32_t>(std::strlen(text)));
    uint8_t digest[16];
    md5_final(digest, &context);
    // Each call writes two digits and a NUL that the next one overwrites; the last NUL lands in
    // out[32].
    for (int i = 0; i < 16; i++) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
}
