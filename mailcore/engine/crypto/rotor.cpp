/*
 * Turns a key into four rotors and a reflector and runs text through them in place. rotor_init
 * expands the key to its crypt(3) text, which feeds one generator for five shuffles in a row, so
 * the order of the shuffles is part of the cipher. rotor_crypt advances positions kept in the
 * state, so deciphering starts from a fresh rotor_init with the same key and takes the texts in
 * the same order.
 */
#include "mailcore/engine/crypto/rotor.h"

#include <cstring>
#include <utility>

#include "mailcore/engine/crypto/des_crypt.h"

namespace {

rotor_state process_cipher;

// A 15-bit linear generator seeded from the key schedule text; every draw
// mixes in the next schedule character. Every component that enciphers or
// deciphers the same data must use these same constants.
struct key_generator {
    uint32_t value;
    const char* schedule;
    int next;

    explicit key_generator(const char* text) : value(0x2b5d), schedule(text), next(0) {
        for (int i = 0; i < 13; i++) {
            value = (value * 33 + static_cast<unsigned char>(text[i])) & 0x7fff;
        }
    }

    int draw(int range) {
        unsigned char c = static_cast<unsigned char>(schedule[next]);
        next = (next + 1) % 13;
        value = (value * 4933 + 2531 + c) & 0x7fff;
        return static_cast<int>(value % range);
    }
};

void shuffle(uint8_t deck[rotor_alphabet], key_generator& generator) {
    for (int i = 0; i < rotor_alphabet; i++) deck[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < rotor_alphabet; i++) std::swap(deck[i], deck[generator.draw(rotor_alphabet)]);
}

inline int wrap(int v) { return ((v % rotor_alphabet) + rotor_alphabet) % rotor_alphabet; }

}  // namespace

void rotor_init(rotor_state* state, const char* key) {
    std::memset(state, 0, sizeof *state);
    char first8[9] = {};
    std::strncpy(first8, key, 8);
    des_crypt_r(first8, first8, state->schedule);

    key_generator generator(state->schedule);
    for (int k = 0; k < 4; k++) {
        shuffle(state->rotors[k], generator);
        for (int i = 0; i < rotor_alphabet; i++) state->inverse[k][state->rotors[k][i]] = static_cast<uint8_t>(i);
    }
    uint8_t deck[rotor_alphabet];
    shuffle(deck, generator);
    // Pairs neighbours of the deck, so the mapping undoes itself; this needs an even alphabet
    // size.
    for (int i = 0; i < rotor_alphabet; i += 2) {
        state->reflector[deck[i]] = deck[i + 1];
        state->reflector[deck[i + 1]] = deck[i];
    }
}

int rotor_crypt(rotor_state* state, char* text) {
    int length = 0;
    int offset = 0;
    for (; text[length]; length++) {
        unsigned char code = static_cast<unsigned char>(text[length]);
        // Characters outside the alphabet stay as they are and move neither the rotors nor offset.
        if (code < 32 || code > 125) continue;
        int c = code - 32;
        for (int k = 0; k < 4; k++) c = state->rotors[k][(c + state->positions[k]) % rotor_alphabet];
        // Adding offset before and taking it off after keeps the step its own inverse. With offset
        // 93 and reflector[4] = 10, 5 becomes 11 (index 98 % 94 = 4, then 10 - 93 wrapped), and 11
        // becomes 5 again.
        c = wrap(state->reflector[(c + offset) % rotor_alphabet] - offset);
        for (int k = 3; k >= 0; k--) c = wrap(state->inverse[k][c] - state->positions[k]);
        for (int k = 0; k < 4; k++) {
            if (++state->positions[k] < rotor_alphabet) break;
            state->positions[k] = 0;  // carries into the next rotor; the last simply wraps
        }
        offset = (offset + 1) % rotor_alphabet;
        text[length] = static_cast<char>(c + 32);
    }
    return length;
}

void rotor_set_key(const char* key) { rotor_init(&process_cipher, key); }

int rotor_crypt_text(char* text) { return rotor_crypt(&process_cipher, text); }
