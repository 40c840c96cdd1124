/*
 * Converts between UTF-8 and 32-bit units and between UTF-7 and 16-bit units, with byte strings on
 * both sides. UTF-8 goes through single values: NextUtf8Value reads one and AppendUtf8 writes one,
 * and the whole-string functions loop over them. UTF-7 copies plain characters and hands the
 * encoded runs to the Base64 coders of transfer_codings, where the modified flag selects the shift
 * character and the alphabet. No state is kept between calls, so a sequence split over two calls
 * is not joined.
 */
#include "antispam/lib/unicode_forms.h"

#include "antispam/lib/transfer_codings.h"

namespace skorvel {

namespace {

// The caller makes sure that four bytes are there from position at on.
uint32_t BigEndian32(const std::string& s, std::size_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
    return v;
}

}  // namespace

uint32_t ReadUnit(const std::string& bytes, std::size_t& position, int width, bool littleEndian) {
    if (width < 1 || width > 4) width = 1;
    std::size_t at = position;
    // Moving on before the length check lets a loop over the position end even on a cut-off last
    // unit.
    position += static_cast<std::size_t>(width);
    if (at + static_cast<std::size_t>(width) > bytes.size()) return 0;
    uint32_t unit = 0;
    for (int k = 0; k < width; ++k) {
        // The most significant byte is fetched first in either order: 34 12 read as little-endian
        // with width 2 gives 0x1234.
        auto b = static_cast<unsigned char>(bytes[at + (littleEndian ? width - 1 - k : k)]);
        unit = unit << 8 | b;
    }
    return unit;
}

// Mirror of ReadUnit with the same rule for odd widths; bits above the chosen width are dropped.
void WriteUnit(std::string& out, uint32_t unit, int width, bool littleEndian) {
    if (width < 1 || width > 4) width = 1;
    for (int k = 0; k < width; ++k) {
        int shift = littleEndian ? 8 * k : 8 * (width - 1 - k);
        out += static_cast<char>(unit >> shift & 0xFF);
    }
}

// The index must be below the size on entry, because the lead byte is read unchecked. At least one
// byte is consumed, so loops over it end.
uint32_t NextUtf8Value(const std::string& bytes, std::size_t& i) {
    const std::size_t n = bytes.size();
    auto lead = static_cast<unsigned char>(bytes[i++]);
    if (lead < 0x80) return lead;
    uint32_t value;
    if ((lead & 0xE0) == 0xC0) value = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) value = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) value = lead & 0x07;
    else if ((lead & 0xFC) == 0xF8) value = lead & 0x03;
    else if ((lead & 0xFE) == 0xFC) value = lead & 0x01;
    else value = 0;
    // Takes the whole run of continuation bytes, whatever number the lead announced. E2 82 AC goes
    // 2, 0x82, 0x20AC.
    while (i < n && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80)
        value = value << 6 | (static_cast<unsigned char>(bytes[i++]) & 0x3F);
    return value;
}

// Writes the value as it is, surrogates included. 0x20AC has 14 bits, so n = 12 / 5 = 2 and the
// bytes are E2 82 AC.
void AppendUtf8(std::string& out, uint32_t v) {
    static const unsigned char leads[] = {0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    if (v < 0x80) {
        out += static_cast<char>(v);
        return;
    }
    int digits = 0;
    for (uint32_t t = v; t; t >>= 1) ++digits;
    // Trail bytes: one up to 11 value bits, two up to 16, three up to 21...
    int n = (digits - 2) / 5;
    // Keeps the index within leads and tail when all 32 bits are in use.
    if (n > 5) n = 5;
    char tail[5];
    for (int k = n - 1; k >= 0; --k) {
        tail[k] = static_cast<char>(0x80 | (v & 0x3F));
        v >>= 6;
    }
    out += static_cast<char>(leads[n] | v);
    out.append(tail, static_cast<std::size_t>(n));
}

std::string Utf8ToUcs4(const std::string& bytes) {
    std::string out;
    // Each value uses up at least one byte, so four bytes per input byte is the upper bound.
    out.reserve(bytes.size() * 4);
    std::size_t i = 0;
    while (i < bytes.size()) WriteUnit(out, NextUtf8Value(bytes, i), 4, false);
    return out;
}

std::string Ucs4ToUtf8(const std::string& units) {
    std::string out;
    out.reserve(units.size());
    // One to three bytes left at the end are ignored.
    for (std::size_t at = 0; at + 4 <= units.size(); at += 4) AppendUtf8(out, BigEndian32(units, at));
    return out;
}

std::string Utf7ToUcs2(const std::string& text, bool modified) {
    const char shift = modified ? '&' : '+';
    // Cut to 64 characters so that the pad does not count as part of a run.
    const std::string alphabet = std::string(modified ? ImapBase64Alphabet : Base64Alphabet, 64);
    std::string out;
    out.reserve(text.size() * 2);
    auto ascii = [&out](char c) {
        out += '\0';
        out += c;
    };
    std::size_t i = 0, n = text.size();
    while (i < n) {
        char c = text[i++];
        if (c != shift) {
            ascii(c);
            continue;
        }
        std::size_t start = i;
        while (i < n && alphabet.find(text[i]) != std::string::npos) ++i;
        std::string run = text.substr(start, i - start);
        if (i < n && text[i] == '-') ++i;
        // Covers the escaped shift character, "&-" or "+-", and also a shift character with no run
        // behind it.
        if (run.empty()) {
            ascii(shift);
            continue;
        }
        std::string decoded = modified ? ImapBase64Decode(run) : Base64Decode(run);
        // 16-bit units need an even byte count. "AKM" gives 00 A3 and is taken; a run of two
        // characters gives one byte and is put out as plain text.
        if (decoded.size() % 2 != 0) {
            ascii(shift);
            for (char r : run) ascii(r);
        } else {
            out += decoded;
        }
    }
    return out;
}

std::string Ucs2ToUtf7(const std::string& units, bool modified) {
    const char shift = modified ? '&' : '+';
    std::string out;
    // An odd last byte is left out, so unitAt can read two bytes at each position below n.
    std::size_t i = 0, n = units.size() / 2 * 2;
    auto unitAt = [&units](std::size_t at) {
        return static_cast<uint16_t>(static_cast<unsigned char>(units[at]) << 8 |
                                     static_cast<unsigned char>(units[at + 1]));
    };
    while (i < n) {
        uint16_t u = unitAt(i);
        if (u < 0x80) {
            out += static_cast<char>(u);
            // The "-" marks a literal shift character, which Utf7ToUcs2 would otherwise take for
            // the start of a run.
            if (u == static_cast<unsigned char>(shift)) out += '-';
            i += 2;
            continue;
        }
        std::size_t start = i;
        while (i < n && unitAt(i) >= 0x80) i += 2;
        std::string text = modified ? ImapBase64Encode(units.substr(start, i - start))
                                    : Base64Encode(units.substr(start, i - start));
        out += shift;
        // Drops the padding: 00 A3 encodes to "AKM=" and is written as "AKM" between the shift
        // character and "-". The closing "-" keeps following text out of the run.
        out += text.substr(0, text.find('='));
        out += '-';
    }
    return out;
}

}  // namespace skorvel
