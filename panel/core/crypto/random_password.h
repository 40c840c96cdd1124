// Random passwords for the accounts the panel creates, drawn from the
// operating system's cryptographic random source.
#pragma once

#include <string>

namespace panel {

inline constexpr const char* kPasswordLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr const char* kPasswordSpecials = "1234567890,.-";

// length characters, each drawn uniformly from the letters, or from the
// letters and kPasswordSpecials when with_specials is set. A length below 1
// gives an empty text.
std::string RandomPassword(int length, bool with_specials);

// length characters, each drawn uniformly from alphabet (1 to 256 characters).
std::string RandomText(int length, const std::string& alphabet);

}  // namespace panel
