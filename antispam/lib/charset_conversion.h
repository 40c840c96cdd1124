// Conversion of byte strings between charsets, through 16-bit big-endian
// Unicode units in two stages. Each stage asks GNU libiconv first and falls
// back to the built-in tables and coders when it is missing or does not
// know the charset.
#pragma once

#include <string>

#include "antispam/lib/charset_names.h"

namespace skorvel {

// Never fails: what the target cannot hold becomes "_" (built-in) or
// follows the library's ignore and transliteration rules.
std::string ConvertCharset(const std::string& bytes, CharsetId from, CharsetId to);
// The same, giving the input's memory back as soon as it has been read: a
// big part is then held twice at most, not three times.
std::string ConvertCharset(std::string&& bytes, CharsetId from, CharsetId to);

// The built-in first stage: the bytes of a charset as UCS-2BE.
std::string InternalToUcs2(const std::string& bytes, CharsetId from);
// The built-in second stage.
std::string InternalFromUcs2(const std::string& units, CharsetId to);

}  // namespace skorvel
