// Bracketed character classes of the pattern matchers: "[abc]", "[a-z]",
// "[^0-9]". A class is a set of byte values, always compared exactly (case
// folding does not reach into classes).
#pragma once

#include <cstdint>

struct char_class {
    uint8_t bits[32];  // one bit per byte value
};

// Parses the class whose first listed character *cursor points at (just after
// the "["). A leading "^" starts from the full set (and, being listed, then
// removes "^" itself); each listed character toggles its bit, a backslash
// lists the character after it, and "a-z" toggles every character after the
// start up to the end. Returns 1 with *cursor on the closing "]", or 0 for a
// malformed class (a "-" with no start, or no closing "]").
int parse_char_class(char_class* out, const char** cursor);

// Non-zero when c is in the class.
int char_class_contains(const char_class* cls, unsigned char c);
