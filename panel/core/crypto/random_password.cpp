/*
 * Builds random text one character at a time: random_byte draws from the system, uniform_index
 * turns bytes into an even index, and RandomText picks the character. A failing random source ends
 * in an exception, so no partial text is returned.
 */
#include "panel/core/crypto/random_password.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdint>
#include <stdexcept>

namespace panel {
namespace {

std::uint8_t random_byte() {
    std::uint8_t b = 0;
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, &b, 1, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw std::runtime_error("the system's random source is not available");
    return b;
}

// Rejection keeps every index equally likely: bytes at or above the largest
// multiple of n below 256 are drawn again.
std::size_t uniform_index(std::size_t n) {
    // For 52 letters 256 % 52 is 48, so the limit is 208 and bytes 208 to 255 are redrawn; a bare
    // modulo would favour the first 48 letters.
    const unsigned limit = 256 - 256 % n;
    for (;;) {
        unsigned b = random_byte();
        if (b < limit) return b % n;
    }
}

}  // namespace

std::string RandomText(int length, const std::string& alphabet) {
    // An empty alphabet would make uniform_index divide by zero, and a single byte cannot reach
    // past 256 characters.
    if (alphabet.empty() || alphabet.size() > 256) throw std::invalid_argument("a random text needs 1 to 256 characters to draw from");
    std::string out;
    for (int i = 0; i < length; ++i) out += alphabet[uniform_index(alphabet.size())];
    return out;
}

std::string RandomPassword(int length, bool with_specials) {
    std::string alphabet = kPasswordLetters;
    if (with_specials) alphabet += kPasswordSpecials;
    return RandomText(length, alphabet);
}

}  // namespace panel
