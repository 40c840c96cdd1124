// Built-in code-point tables for the upper halves of the 8-bit charsets
// 0..24; bytes below 0x80 are ASCII.
#pragma once

#include <cstdint>

#include "antispam/lib/charset_names.h"

namespace skorvel {

// 128 code points for the bytes 0x80..0xFF; identifiers above 24 get the
// table of ISO-8859-1.
const uint16_t* UpperHalfTable(CharsetId id);

}  // namespace skorvel
