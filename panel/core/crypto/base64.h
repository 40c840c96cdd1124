// Base64 text with the standard alphabet and "=" padding, no line breaks.
#pragma once

#include <optional>
#include <string>

namespace panel {

std::string Base64Encode(const std::string& bytes);

// Empty when the text is not well-formed Base64 (a stray character, a length
// that is not a multiple of four, padding in the middle).
std::optional<std::string> Base64Decode(const std::string& text);

}  // namespace panel
