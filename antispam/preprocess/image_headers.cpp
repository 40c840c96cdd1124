// The built-in reader of image headers. It reads only the few bytes that
// name the size and colour depth, never the pixels, and checks every offset
// against the data it has. The bits per pixel are those FreeImage reports
// after loading: it widens 2-bit PNGs to 8 bits, grey with alpha to 32, and
// CMYK JPEGs to 24; a GIF gets 1, 4 or 8 bits from the size of its colour
// table.
#include <algorithm>

#include "antispam/preprocess/image_attributes.h"

namespace skorvel {

namespace {

// FreeImage cannot allocate a bitmap of 2 GB or more: such an image gives
// no tokens there, and none here.
constexpr uint64_t kLargestBitmap = 0x7FFFFFFF;

// These readers do not check the size; the caller makes sure the bytes exist. Each byte is made
// unsigned before it is widened, or 0x80 and above could spread sign bits into the higher bytes.
// The bytes 00 00 01 2C give 300.
uint32_t be32(const std::string& d, std::size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(d[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(d[at + 2])) << 8) |
           static_cast<unsigned char>(d[at + 3]);
}
uint32_t be16(const std::string& d, std::size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(d[at])) << 8) | static_cast<unsigned char>(d[at + 1]);
}
uint32_t le16(const std::string& d, std::size_t at) {
    return static_cast<unsigned char>(d[at]) | (static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 8);
}
uint32_t le32(const std::string& d, std::size_t at) { return le16(d, at) | (le16(d, at + 2) << 16); }

// The CRC-32 that PNG uses, worked out bit by bit without a table. The term in brackets is all
// ones when the lowest bit is set and zero otherwise, so the polynomial is applied only when a one
// is shifted out.
uint32_t crc32_of(const std::string& d, std::size_t at, std::size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = at; i < at + length; ++i) {
        crc ^= static_cast<unsigned char>(d[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool fits(uint32_t width, uint32_t height, uint32_t bpp) {
    if (width == 0 || height == 0) return false;
    // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, which gives 8
    // words or 32 bytes.
    const uint64_t row = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
    return row * height <= kLargestBitmap;
}

// The size test comes before the first assignment, so a refused image leaves the result untouched.
bool finish(TImageAttributes& out, const char* format, uint32_t bpp, uint32_t width, uint32_t height) {
    if (!fits(width, height, bpp)) return false;
    out.format = format;
    out.bitsPerPixel = bpp;
    out.width = width;
    out.height = height;
    return true;
}

bool read_png(const std::string& d, TImageAttributes& out) {
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    // Signature, then the IHDR chunk: length 13, type, 13 bytes, CRC.
    if (d.size() < 33 || d.compare(0, 8, signature, 8) != 0) return false;
    if (be32(d, 8) != 13 || d.compare(12, 4, "IHDR") != 0) return false;
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is stored
    // right after them at offset 29.
    if (crc32_of(d, 12, 17) != be32(d, 29)) return false;
    const uint32_t width = be32(d, 16), height = be32(d, 20);
    // PNG limits both sides to 31 bits.
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
    const unsigned depth = static_cast<unsigned char>(d[24]);
    const unsigned colour = static_cast<unsigned char>(d[25]);
    uint32_t bpp = 0;
    // A depth that the colour type does not allow leaves bpp at 0, and the image is refused at the
    // end. RGB of depth 16 gives 48, grey with alpha of depth 8 gives 32.
    switch (colour) {
    case 0:  // grey
        if (depth == 1 || depth == 4 || depth == 8 || depth == 16) bpp = depth;
        else if (depth == 2) bpp = 8;
        break;
    case 2:  // RGB
        if (depth == 8 || depth == 16) bpp = depth * 3;
        break;
    case 3:  // palette
        if (depth == 1 || depth == 4 || depth == 8) bpp = depth;
        else if (depth == 2) bpp = 8;
        break;
    case 4:  // grey and alpha, widened to RGBA
        if (depth == 8 || depth == 16) bpp = depth * 4;
        break;
    case 6:  // RGBA
        if (depth == 8 || depth == 16) bpp = depth * 4;
        break;
    default: break;
    }
    return bpp != 0 && finish(out, "PNG", bpp, width, height);
}

// Bit 7 says that a colour table exists and the low three bits give its size: 0x80 is 2 entries
// and 1 bit, 0x81 is 4 entries and 4 bits, 0x87 is 256 entries and 8 bits. Without a table the
// result is 0.
uint32_t gif_table_bits(unsigned packed) {
    if (!(packed & 0x80)) return 0;
    const uint32_t entries = 2u << (packed & 0x07);
    return entries <= 2 ? 1 : entries <= 16 ? 4 : 8;
}

bool read_gif(const std::string& d, TImageAttributes& out) {
    if (d.size() < 13 || (d.compare(0, 6, "GIF87a") != 0 && d.compare(0, 6, "GIF89a") != 0)) return false;
    const unsigned screenPacked = static_cast<unsigned char>(d[10]);
    const uint32_t globalBits = gif_table_bits(screenPacked);
    // The signature and screen descriptor take 13 bytes, and the table three bytes per entry: with
    // 256 entries the blocks start at 13 + 768 = 781.
    std::size_t at = 13 + ((screenPacked & 0x80) ? 3 * (2u << (screenPacked & 0x07)) : 0);
    // Skip extension blocks up to the first image descriptor.
    while (at < d.size()) {
        const unsigned char introducer = static_cast<unsigned char>(d[at]);
        if (introducer == 0x2C) {
            // The descriptor has 10 bytes with its introducer. Width and height are those of the
            // first image, not of the logical screen.
            if (at + 10 > d.size()) return false;
            const uint32_t width = le16(d, at + 5), height = le16(d, at + 7);
            const uint32_t localBits = gif_table_bits(static_cast<unsigned char>(d[at + 9]));
            // The image's own table takes precedence over the global one; with neither, 8 bits are
            // assumed.
            const uint32_t bits = localBits ? localBits : globalBits ? globalBits : 8;
            return finish(out, "GIF", bits, width, height);
        }
        // Another introducer, such as the trailer 0x3B, means that no image follows.
        if (introducer != 0x21 || at + 2 > d.size()) return false;
        at += 2;  // introducer and label
        for (;;) {  // data sub-blocks up to the terminator
            if (at >= d.size()) return false;
            const std::size_t size = static_cast<unsigned char>(d[at]);
            // The size byte does not count itself, so a block of 4 moves on by 5. The step comes
            // before the test so that the zero terminator is passed too.
            at += 1 + size;
            if (size == 0) break;
        }
    }
    return false;
}

// Walks from segment to segment after the two start bytes until a frame header gives the size.
bool read_jpeg(const std::string& d, TImageAttributes& out) {
    if (d.size() < 4 || static_cast<unsigned char>(d[0]) != 0xFF || static_cast<unsigned char>(d[1]) != 0xD8)
        return false;
    std::size_t at = 2;
    // Four bytes cover the marker and the length field behind it, so both can be read without
    // another check.
    while (at + 4 <= d.size()) {
        if (static_cast<unsigned char>(d[at]) != 0xFF) return false;
        unsigned marker = static_cast<unsigned char>(d[at + 1]);
        if (marker == 0xFF) {  // fill byte
            // Moves by one byte only, since the second 0xFF may itself begin the marker.
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return false;                // no frame before the scan
        // The length counts its own two bytes but not the marker, so adding it to the offset leads
        // to the next marker. A value below 2 is impossible.
        const std::size_t length = be16(d, at);
        if (length < 2) return false;
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditions).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Length 2, precision 1, height 2, width 2 and component count 1 make the 8 bytes
            // needed. Height comes before width.
            if (length < 8 || at + 8 > d.size()) return false;
            const uint32_t height = be16(d, at + 3), width = be16(d, at + 5);
            const unsigned components = static_cast<unsigned char>(d[at + 7]);
            if (components != 1 && components != 3 && components != 4) return false;
            return finish(out, "JPEG", components == 1 ? 8 : 24, width, height);
        }
        at += length;
    }
    return false;
}

bool read_bmp(const std::string& d, TImageAttributes& out) {
    // 14 bytes of file header and the 12 of the smallest info header make 26.
    if (d.size() < 26 || d.compare(0, 2, "BM") != 0) return false;
    const uint32_t headerSize = le32(d, 14);
    uint32_t width = 0, height = 0, bpp = 0;
    if (headerSize == 12) {  // OS/2 core header
        width = le16(d, 18);
        height = le16(d, 20);
        bpp = le16(d, 24);
    } else if (headerSize >= 40 && d.size() >= 30) {
        const int32_t w = static_cast<int32_t>(le32(d, 18));
        const int32_t h = static_cast<int32_t>(le32(d, 22));
        // INT32_MIN has no positive counterpart, so negating it below would overflow.
        if (w <= 0 || h == 0 || h == INT32_MIN) return false;
        width = static_cast<uint32_t>(w);
        height = static_cast<uint32_t>(h < 0 ? -h : h);  // negative: stored top-down
        bpp = le16(d, 28);
    } else {
        return false;
    }
    const uint32_t known[] = {1, 4, 8, 16, 24, 32};
    // Other depths are refused, among them 0, which a BMP uses when it wraps a JPEG or PNG.
    if (std::find(std::begin(known), std::end(known), bpp) == std::end(known)) return false;
    return finish(out, "BMP", bpp, width, height);
}

using reader = bool (*)(const std::string&, TImageAttributes&);

// Looks only at the leading bytes; the chosen reader makes the full checks. Null means that no
// known signature was found.
reader reader_for_data(const std::string& d) {
    if (d.size() >= 8 && d.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) return read_png;
    if (d.size() >= 6 && (d.compare(0, 6, "GIF87a") == 0 || d.compare(0, 6, "GIF89a") == 0)) return read_gif;
    if (d.size() >= 2 && d.compare(0, 2, "\xFF\xD8", 2) == 0) return read_jpeg;
    if (d.size() >= 2 && d.compare(0, 2, "BM") == 0) return read_bmp;
    return nullptr;
}

// Takes what follows the last dot and lowers only A to Z, so the locale has no effect: "PHOTO.JPG"
// gives the JPEG reader. A name without a dot gives null.
reader reader_for_name(const std::string& fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos) return nullptr;
    std::string ext = fileName.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "png") return read_png;
    if (ext == "gif") return read_gif;
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jif" || ext == "jfif") return read_jpeg;
    if (ext == "bmp" || ext == "dib") return read_bmp;
    return nullptr;
}

}  // namespace

// The signature goes before the extension, so a PNG named "photo.jpg" is read as a PNG.
bool ReadImageHeader(const std::string& data, const std::string& fileName, TImageAttributes& out) {
    reader read = reader_for_data(data);
    if (!read) read = reader_for_name(fileName);
    return read && read(data, out);
}

}  // namespace skorvel
