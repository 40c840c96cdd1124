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

// Closes the descriptor however the stage ends.
struct OpenConverter {
    ConverterHandle handle;
    ~OpenConverter() { ConverterClose(handle); }
};

}  // namespace

std::string InternalToUcs2(const std::string& bytes, CharsetId from) {
    std::string input;
    switch (from) {
    case csUtf8: input = Utf8ToUcs4(bytes); break;
    case csUtf7: input = Utf7ToUcs2(bytes, false); break;
    case csModifiedUtf7: input = Utf7ToUcs2(bytes, true); break;
    default: input = bytes; break;
    }
    const int width = UnitWidth(from);
    bool littleEndian = IsLittleEndian(from);
    const uint16_t* table = UpperHalfTable(from);
    std::string out;
    out.reserve(input.size() / static_cast<std::size_t>(width) * 2 + 2);
    std::size_t position = 0;
    while (position < input.size()) {
        uint32_t unit = ReadUnit(input, position, width, littleEndian);
        if ((unit >> 16) == 0) {
            if (unit == 0xFFFE) {  // a byte-order mark read the wrong way round
                littleEndian = !littleEndian;
                continue;
            }
            if (unit == 0xFEFF) continue;
        }
        if (width == 1 && unit >= 0x80) unit = table[unit - 0x80];
        WriteUnit(out, unit & 0xFFFF, 2, false);
    }
    return out;
}

std::string InternalFromUcs2(const std::string& units, CharsetId to) {
    const int width = UnitWidth(to);
    const bool littleEndian = IsLittleEndian(to);
    const uint16_t* table = UpperHalfTable(to);
    std::string out;
    out.reserve(units.size());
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
        } else {
            WriteUnit(out, u, width, littleEndian);
        }
    }
    switch (to) {
    case csUtf7: return Ucs2ToUtf7(out, false);
    case csModifiedUtf7: return Ucs2ToUtf7(out, true);
    case csUtf8: return Ucs4ToUtf8(out);
    default: return out;
    }
}

std::string ConvertCharset(const std::string& bytes, CharsetId from, CharsetId to) {
    if (from == to) return bytes;

    std::string intermediate;
    {
        OpenConverter stage{ConverterOpenIgnore("UCS-2BE", CharsetNameOf(from))};
        intermediate = stage.handle == NoConverter ? InternalToUcs2(bytes, from)
                                                   : ConverterRun(stage.handle, bytes);
    }

    OpenConverter stage{ConverterOpenTranslit(CharsetNameOf(to), "UCS-2BE")};
    if (stage.handle == NoConverter) return InternalFromUcs2(intermediate, to);
    if (to == csUtf7) {
        // A trailing hyphen makes the library close a Base64 run it would
        // otherwise leave open at the end; its last byte is taken off again.
        intermediate += std::string("\x00\x2D", 2);
        std::string result = ConverterRun(stage.handle, intermediate);
        if (!result.empty()) result.pop_back();
        return result;
    }
    return ConverterRun(stage.handle, intermediate);
}

}  // namespace skorvel
