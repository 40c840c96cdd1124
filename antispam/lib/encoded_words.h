// Decoding of the encoded words of RFC 2047 in a header value, each
// converted into a target charset. Text outside encoded words is left byte
// for byte as it is.
#pragma once

#include <string>

#include "antispam/lib/charset_names.h"

namespace skorvel {

std::string DecodeHeaderText(const std::string& value, CharsetId target);
// Position of the "?" of the "?=" that ends the encoded word whose "=?" is
// at the given position; 0 when it has none.
int EncodedWordEnd(const std::string& value, int start);

}  // namespace skorvel
