#include "antispam/lib/charset_conversion.h"

#include "antispam/lib/charset_tables.h"
#include "antispam/lib/iconv_binding.h"
#include "antispam/lib/unicode_forms.h"

namespace skorvel {

namespace {

int UnitWidth(CharsetId id) {
    switch (id) {
    case csUcs2: case csUtf7: case csModifiedUtf7: case csUcs2Le: case csUtf16: case csUtf16Le: return 2;
    case csUcs4: case csUtf8: case csUcs4Le: case csUtf32: return 4;
    default: return 1;
    }
}

bool IsLittleEndian(CharsetId id) { return id == csUcs2Le || id == csUcs4Le || id == csUtf16Le; }

// The 2- and 4-byte forms, whose byte order a mark can tell.
bool IsRawUnicode(CharsetId id) {
    return id == csUcs2 || id == csUcs4 || id == csUcs2Le || id == csUcs4Le || id == csUtf16 || id == csUtf16Le ||
           id == csUtf32;
}

// UTF-32 without a byte-order mark, whose name may have said either order:
// little-endian when only that reading of the first unit is a code point.
bool ReadsLittleEndian32(const std::string& bytes) {
    std::size_t at = 0;
    const uint32_t big = ReadUnit(bytes, at, 4, false);
    at = 0;
    const uint32_t little = ReadUnit(bytes, at, 4, true);
    return big > 0x10FFFF && little <= 0x10FFFF;
}

// UTF-16 without a mark is big-endian by its definition, but mail written on
// Windows is often little-endian: the zero bytes of Latin text tell.
bool ReadsLittleEndian16(const std::string& bytes) {
    if (bytes.size() >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE')))
        return false;  // the mark decides as the text is read
    int evenZeros = 0, oddZeros = 0;
    for (std::size_t k = 0; k < bytes.size() && k < 256; ++k)
        if (bytes[k] == '\0') ++(k % 2 ? oddZeros : evenZeros);
    return oddZeros > 2 * evenZeros;
}

// Charsets whose first 128 codes are ASCII, one byte each, with no shift
// state: the single-byte tables and UTF-8.
bool IsAsciiBased(CharsetId id) { return id <= csCp852 || id == csUtf8; }

bool IsSevenBit(const std::string& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Bytes of the UTF-8 form of 16-bit big-endian units.
std::size_t Utf8Size(const std::string& units) {
    std::size_t size = 0;
    for (std::size_t at = 0; at + 2 <= units.size(); at += 2) {
        const unsigned u = static_cast<unsigned char>(units[at]) << 8 | static_cast<unsigned char>(units[at + 1]);
        size += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
    return size;
}

// Closes the descriptor however the stage ends.
struct OpenConverter {
    ConverterSession& session;
    ConverterHandle handle;
    ~OpenConverter() { session.Close(handle); }
};

}  // namespace

std::string InternalToUcs2(const std::string& bytes, CharsetId from) {
    const int width = UnitWidth(from);
    bool littleEndian = IsLittleEndian(from) || (from == csUtf32 && ReadsLittleEndian32(bytes)) ||
                        (from == csUtf16 && ReadsLittleEndian16(bytes));
    const uint16_t* table = width == 1 ? UpperHalfTable(from) : nullptr;
    // Only the raw 2- and 4-byte forms have a byte order that a reversed
    // mark can reveal. UTF-8 and UTF-7 decode to units in a fixed order, so
    // a U+FFFE there is an ordinary (if unassigned) character: flipping on
    // it would turn the rest of the part into garbage.
    const bool rawUnicode = IsRawUnicode(from);
    std::string out;
    out.reserve((from == csUtf8 ? bytes.size() : bytes.size() / static_cast<std::size_t>(width)) * 2 + 2);
    auto emit = [&](uint32_t unit) {
        if ((unit >> 16) == 0) {
            if (unit == 0xFFFE && rawUnicode) {  // a byte-order mark read the wrong way round
                littleEndian = !littleEndian;
                return;
            }
            if (unit == 0xFEFF) return;
        }
        if (width == 1 && unit >= 0x80) unit = table[unit - 0x80];
        if (unit > 0xFFFF && unit <= 0x10FFFF) {  // beyond 16 bits: a surrogate pair
            unit -= 0x10000;
            WriteUnit(out, 0xD800 | (unit >> 10), 2, false);
            unit = 0xDC00 | (unit & 0x3FF);
        }
        WriteUnit(out, unit & 0xFFFF, 2, false);
    };
    if (from == csUtf8) {
        // Read value by value: no 32-bit copy of the whole text.
        std::size_t i = 0;
        while (i < bytes.size()) emit(NextUtf8Value(bytes, i));
        return out;
    }
    std::string decoded;
    if (from == csUtf7 || from == csModifiedUtf7) decoded = Utf7ToUcs2(bytes, from == csModifiedUtf7);
    const std::string& input = from == csUtf7 || from == csModifiedUtf7 ? decoded : bytes;
    std::size_t position = 0;
    while (position < input.size()) emit(ReadUnit(input, position, width, littleEndian));
    return out;
}

std::string InternalFromUcs2(const std::string& units, CharsetId to) {
    const int width = UnitWidth(to);
    const bool littleEndian = IsLittleEndian(to);
    const uint16_t* table = UpperHalfTable(to);
    std::string out;
    // Made once at its final size: a part's text can be megabytes.
    out.reserve(to == csUtf8 ? Utf8Size(units) : units.size() / 2 * static_cast<std::size_t>(width));
    for (std::size_t at = 0; at + 2 <= units.size(); at += 2) {
        uint16_t u = static_cast<uint16_t>(static_cast<unsigned char>(units[at]) << 8 |
                                           static_cast<unsigned char>(units[at + 1]));
        if (width == 1) {
            if (u < 0x80) {
                out += static_cast<char>(u);
                continue;
            }
            char byte = '_';
            for (int k = 0; k < 128; ++k) {
                if (table[k] == u) {
                    byte = static_cast<char>(0x80 + k);
                    break;
                }
            }
            out += byte;
        } else if (to == csUtf8) {
            // Straight to UTF-8, without the 32-bit form; a surrogate pair is
            // one character.
            if (u >= 0xD800 && u < 0xDC00 && at + 4 <= units.size()) {
                const unsigned low = static_cast<unsigned char>(units[at + 2]) << 8 |
                                     static_cast<unsigned char>(units[at + 3]);
                if (low >= 0xDC00 && low < 0xE000) {
                    AppendUtf8(out, 0x10000 + ((u - 0xD800u) << 10) + (low - 0xDC00u));
                    at += 2;
                    continue;
                }
            }
            AppendUtf8(out, u);
        } else {
            WriteUnit(out, u, width, littleEndian);
        }
    }
    switch (to) {
    case csUtf7: return Ucs2ToUtf7(out, false);
    case csModifiedUtf7: return Ucs2ToUtf7(out, true);
    default: return out;
    }
}

namespace {

// `owned` is the input when the caller handed it over: it is released once
// the first stage has read it.
std::string Convert(const std::string& bytes, std::string* owned, CharsetId from, CharsetId to) {
    // Plain ASCII reads the same in both: most mail, and a message of
    // millions of empty lines, needs no 16-bit copy.
    if (from == to || (IsAsciiBased(from) && IsAsciiBased(to) && IsSevenBit(bytes)))
        return owned ? std::move(*owned) : bytes;
    ConverterSession session;

    std::string intermediate;
    {
        OpenConverter stage{session, session.OpenIgnore("UCS-2BE", CharsetNameOf(from))};
        intermediate = stage.handle == NoConverter ? InternalToUcs2(bytes, from)
                                                   : session.Run(stage.handle, bytes);
    }
    if (owned) std::string().swap(*owned);

    OpenConverter stage{session, session.OpenTranslit(CharsetNameOf(to), "UCS-2BE")};
    if (stage.handle == NoConverter) return InternalFromUcs2(intermediate, to);
    if (to == csUtf7) {
        // A trailing hyphen makes the library close a Base64 run it would
        // otherwise leave open at the end; its last byte is taken off again.
        intermediate += std::string("\x00\x2D", 2);
        std::string result = session.Run(stage.handle, intermediate);
        if (!result.empty()) result.pop_back();
        return result;
    }
    return session.Run(stage.handle, intermediate);
}

}  // namespace

std::string ConvertCharset(const std::string& bytes, CharsetId from, CharsetId to) {
    return Convert(bytes, nullptr, from, to);
}

std::string ConvertCharset(std::string&& bytes, CharsetId from, CharsetId to) {
    return Convert(bytes, &bytes, from, to);
}

}  // namespace skorvel
