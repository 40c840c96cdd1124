// The traditional DES-based Unix password hash, crypt(3). The core uses it
// only to expand the rotor cipher's key.
#pragma once

// Returns the 13-character crypt(3) text of key (up to 8 characters, low 7
// bits each) under the 2-character salt, in a static buffer. A salt whose
// second character is missing takes the first character twice.
const char* des_crypt(const char* key, const char* salt);

// Re-entrant form: writes the 13 characters and a NUL into out (14 bytes).
void des_crypt_r(const char* key, const char* salt, char out[14]);
