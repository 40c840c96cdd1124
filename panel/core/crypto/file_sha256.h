// SHA-256 of a whole file (through mbedTLS), read in pieces.
#pragma once

#include <string>

namespace panel {

// The digest as 64 lower-case hex digits; empty when the file cannot be read.
std::wstring FileSha256(const std::wstring& path);

// Whether a digest text (hex, either case, blanks around it ignored) names
// the same digest as the lower-case hex text FileSha256 gives.
bool SameSha256(const std::wstring& expected, const std::wstring& actual);

}  // namespace panel
