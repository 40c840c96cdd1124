// MD5 (RFC 1321). The core names a message file imported into a folder by the
// hexadecimal digest of a short text.
#pragma once

#include <cstdint>

struct md5_context {
    uint32_t state[4];  // A, B, C, D
    uint32_t bits[2];   // bits processed, low word first
    uint8_t buffer[64];
};

void md5_init(md5_context* context);
void md5_update(md5_context* context, const void* bytes, uint32_t length);
void md5_final(uint8_t digest[16], md5_context* context);

// Lower-case hexadecimal digest of a NUL-terminated text (out: 33 bytes).
void md5_hex(const char* text, char* out);
