// Writes pictures as PNG files (8-bit RGB, stored without compression: the
// screenshots are small and no image library is needed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// rgb: width * height pixels, 3 bytes each, rows top to bottom.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace bench
