// SHA-1 digest (through mbedTLS).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace panel {

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest Sha1(const std::string& bytes);

}  // namespace panel
