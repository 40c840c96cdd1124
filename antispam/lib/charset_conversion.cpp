#include "antispam/lib/charset_conversion.h"

#include "antispam/lib/charset_tables.h"
#include "antispam/lib/iconv_binding.h"
#include "antispam/lib/unicode_forms.h"

namespace skorvel {

namespace {

int UnitWidth(CharsetId id) {
    switch (id) {
    case csUcs2: case csUtf7: case csModifiedUtf7: case csUcs2Le: return 2;
    case csUcs4: case csUtf8: case csUcs4Le: return 4;
    default: return 1;
    }
}

bool IsLittleEndian(CharsetId id) { return id == csUcs2Le || id == csUcs4Le; }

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
    bool littleEndian = IsLittleEndian(from);
    const uint16_t* table = UpperHalfTable(from);
    // Only the raw 2- and 4-byte forms have a byte order that a reversed
    // mark can reveal. UTF-8 and UTF-7 decode to units in a fixed order, so
    // a U+FFFE there is an ordinary (if unassigned) character: flipping on
    // it would turn the rest of the part into garbage.
    const bool rawUnicode = from == csUcs2 || from == csUcs4 || from == csUcs2Le || from == csUcs4Le;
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
            AppendUtf8(out, u);  // straight to UTF-8, without the 32-bit form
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
