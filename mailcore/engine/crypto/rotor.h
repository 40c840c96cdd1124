// A reciprocal rotor cipher over the printable characters 32..125: enciphering
// and deciphering are the same operation, and enciphered text stays a valid
// line of a mail message. Used for the console-lock password file and for
// mailing lists with an encryption key.
#pragma once

#include <cstdint>

constexpr int rotor_alphabet = 94;

struct rotor_state {
    uint8_t rotors[4][rotor_alphabet];
    uint8_t inverse[4][rotor_alphabet];
    uint8_t reflector[rotor_alphabet];
    uint8_t positions[4];
    char schedule[14];  // crypt(3) text of the current key
};

// Explicit-state forms, for callers that keep their own cipher.
void rotor_init(rotor_state* state, const char* key);
int rotor_crypt(rotor_state* state, char* text);

// The process-wide cipher. Not locked: a key set and the texts enciphered
// under it must not interleave with another user's.
void rotor_set_key(const char* key);
int rotor_crypt_text(char* text);
