// The attributes of an image part that become tokens: its file type, bits
// per pixel, width and height. FreeImage answers when "FreeImage.dll" lies
// in the host program's folder; otherwise the headers of PNG, GIF, JPEG and
// BMP files are read here, giving what FreeImage gives for the same image.
#pragma once

#include <cstdint>
#include <string>

namespace skorvel {

struct TImageAttributes {
    std::string format;  // FreeImage's format name: "PNG", "GIF", "JPEG", "BMP"
    uint32_t bitsPerPixel = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The type from the data itself, or (when the data gives none) from the
// file name's extension. False when the image cannot be identified or
// would not load.
bool ReadImageAttributes(const std::string& data, const std::string& fileName, TImageAttributes& out);

// The built-in header reader alone.
bool ReadImageHeader(const std::string& data, const std::string& fileName, TImageAttributes& out);

// FreeImage alone; false also when the library is not there.
bool FreeImageAttributes(const std::string& data, const std::string& fileName, TImageAttributes& out);

}  // namespace skorvel
