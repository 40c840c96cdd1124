#include "mailcore/engine/crypto/des_crypt.h"

#include <cstdint>
#include <cstring>

// A bit-per-byte DES, written for clarity: crypt(3) enciphers one block 25
// times per call, so speed does not matter here. Tables are the standard ones
// of FIPS 46, 1-based bit positions.
namespace {

const uint8_t initial_permutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

const uint8_t final_permutation[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

const uint8_t permuted_choice_1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

const uint8_t permuted_choice_2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

const uint8_t key_shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

const uint8_t expansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

const uint8_t round_permutation[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

const uint8_t sboxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// The crypt(3) alphabet: full stop, slash, digits, capitals, small letters.
int salt_value(unsigned char c) {
    int v;
    if (c >= 'a') {
        v = c - 'a' + 38;
    } else if (c >= 'A') {
        v = c - 'A' + 12;
    } else {
        v = c - '.';
    }
    return v & 63;
}

char crypt_char(int v) {
    static const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return alphabet[v & 63];
}

struct des_schedule {
    uint8_t subkeys[16][48];
    uint8_t e[48];  // the expansion with the salt's bit pairs swapped
};

void make_schedule(const uint8_t key_bits[64], des_schedule& s) {
    uint8_t cd[56];
    for (int i = 0; i < 56; i++) cd[i] = key_bits[permuted_choice_1[i] - 1];
    for (int round = 0; round < 16; round++) {
        for (int shift = 0; shift < key_shifts[round]; shift++) {
            uint8_t c0 = cd[0], d0 = cd[28];
            std::memmove(cd, cd + 1, 27);
            cd[27] = c0;
            std::memmove(cd + 28, cd + 29, 27);
            cd[55] = d0;
        }
        for (int i = 0; i < 48; i++) s.subkeys[round][i] = cd[permuted_choice_2[i] - 1];
    }
}

void des_encrypt_block(const des_schedule& s, uint8_t block[64]) {
    uint8_t lr[64];
    for (int i = 0; i < 64; i++) lr[i] = block[initial_permutation[i] - 1];
    uint8_t* left = lr;
    uint8_t* right = lr + 32;
    for (int round = 0; round < 16; round++) {
        uint8_t expanded[48];
        for (int i = 0; i < 48; i++) expanded[i] = right[s.e[i] - 1] ^ s.subkeys[round][i];
        uint8_t substituted[32];
        for (int box = 0; box < 8; box++) {
            const uint8_t* in = expanded + 6 * box;
            int row = (in[0] << 1) | in[5];
            int column = (in[1] << 3) | (in[2] << 2) | (in[3] << 1) | in[4];
            int value = sboxes[box][row * 16 + column];
            for (int b = 0; b < 4; b++) substituted[4 * box + b] = (value >> (3 - b)) & 1;
        }
        uint8_t new_right[32];
        for (int i = 0; i < 32; i++) new_right[i] = left[i] ^ substituted[round_permutation[i] - 1];
        std::memcpy(left, right, 32);
        std::memcpy(right, new_right, 32);
    }
    // The halves are exchanged after the last round.
    uint8_t preoutput[64];
    std::memcpy(preoutput, right, 32);
    std::memcpy(preoutput + 32, left, 32);
    for (int i = 0; i < 64; i++) block[i] = preoutput[final_permutation[i] - 1];
}

}  // namespace

void des_crypt_r(const char* key, const char* salt, char out[14]) {
    uint8_t key_bits[64] = {};
    for (int i = 0; i < 8 && key[i]; i++) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        for (int b = 0; b < 7; b++) key_bits[8 * i + b] = (c >> (6 - b)) & 1;
    }
    des_schedule s;
    make_schedule(key_bits, s);

    // An empty salt would put NULs into the result text; it counts as "..".
    char salt_chars[2];
    salt_chars[0] = salt[0] ? salt[0] : '.';
    salt_chars[1] = salt[0] && salt[1] ? salt[1] : salt_chars[0];
    std::memcpy(s.e, expansion, sizeof expansion);
    for (int i = 0; i < 2; i++) {
        int v = salt_value(static_cast<unsigned char>(salt_chars[i]));
        for (int b = 0; b < 6; b++) {
            if ((v >> b) & 1) {
                uint8_t t = s.e[6 * i + b];
                s.e[6 * i + b] = s.e[6 * i + b + 24];
                s.e[6 * i + b + 24] = t;
            }
        }
    }

    uint8_t block[66] = {};
    for (int n = 0; n < 25; n++) des_encrypt_block(s, block);

    out[0] = salt_chars[0];
    out[1] = salt_chars[1];
    for (int i = 0; i < 11; i++) {
        int v = 0;
        for (int b = 0; b < 6; b++) v = (v << 1) | block[6 * i + b];
        out[2 + i] = crypt_char(v);
    }
    out[13] = '\0';
}

const char* des_crypt(const char* key, const char* salt) {
    static char result[14];
    des_crypt_r(key, salt, result);
    return result;
}
