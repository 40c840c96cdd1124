/*
 * Parses a class into a 256-bit set and tests bytes against it. Listing works by flipping bits,
 * which lets one loop serve plain and negated classes, but also means a character listed twice
 * drops out again.
 */
#include "mailcore/engine/pattern/char_class.h"

#include <cstring>

namespace {

inline void toggle(char_class* cls, unsigned char c) {
    cls->bits[c >> 3] ^= static_cast<uint8_t>(1u << (c & 7));
}

}  // namespace

int parse_char_class(char_class* out, const char** cursor) {
    auto p = reinterpret_cast<const unsigned char*>(*cursor);
    std::memset(out->bits, *p == '^' ? 0xFF : 0x00, sizeof out->bits);
    bool have_start = false;
    unsigned char start = 0;
    for (;;) {
        unsigned char c = *p;
        if (c == '\0') return 0;
        if (c == ']') break;
        if (c == '-') {
            if (!have_start) return 0;
            p++;
            if (*p == '\\') p++;
            unsigned char end = *p;
            if (end == '\0') return 0;
            // The start was already toggled when listed, so "a-c" flips only b and c here. The int
            // counter lets a range end at 255 without wrapping.
            for (int r = start + 1; r <= end; r++) toggle(out, static_cast<unsigned char>(r));
            start = end;  // "a-c-e" runs on from c
            p++;
            continue;
        }
        if (c == '\\') {
            p++;
            c = *p;
            if (c == '\0') return 0;
        }
        toggle(out, c);
        start = c;
        have_start = true;
        p++;
    }
    *cursor = reinterpret_cast<const char*>(p);
    return 1;
}

int char_class_contains(const char_class* cls, unsigned char c) {
    return cls->bits[c >> 3] & (1u << (c & 7));
}
