/*
 * Converts bytes to printable text and back by two methods: an escape character with two hex
 * digits, and groups of three bytes written as four six-bit characters. The escape pair takes its
 * escape character as a parameter, and quoted-printable is that pair with "=". The six-bit coders
 * share EncodeTriplets and DecodeQuartets and differ in the alphabet passed in, while Base64Decode
 * has a loop of its own that skips foreign characters. The uuencode and xxencode line readers work
 * out a length first and then use DecodeQuartets too.
 */
#include "antispam/lib/transfer_codings.h"

#include <array>
#include <cstdint>

#include "antispam/lib/text_utils.h"

namespace skorvel {

const char* const Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
const char* const ImapBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,=";
const char* const XxAlphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

namespace {

std::string MakeUuAlphabet() {
    // The backtick stands in for the blank as value 0; the 63 characters from 0x21 to 0x5F follow,
    // so a character's index is its value.
    std::string a(1, '`');
    for (int c = 0x21; c <= 0x5F; ++c) a += static_cast<char>(c);
    return a;
}

// A missing second or third byte yields the value 64, which picks the pad in a 65-character
// alphabet and is dropped with a 64-character one. The single byte 0x4D gives the values 19, 16,
// 64, 64, in Base64 "TQ==".
std::string EncodeTriplets(const std::string& bytes, const std::string& alphabet) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::size_t left = bytes.size() - i;
        uint32_t bits = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left > 1) bits |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (left > 2) bits |= static_cast<unsigned char>(bytes[i + 2]);
        unsigned values[4] = {bits >> 18 & 63, bits >> 12 & 63, left > 1 ? (bits >> 6 & 63) : 64u,
                              left > 2 ? (bits & 63) : 64u};
        for (unsigned v : values)
            if (v < alphabet.size()) out += alphabet[v];
    }
    return out;
}

// Frame lines, blank lines and lines whose first character is outside the alphabet give an empty
// result. The first character is the byte count of the line, not data.
std::string LineDecode(const std::string& line, const std::string& alphabet, bool skipTable) {
    std::string head = TrimWhitespace(UpperCase(line));
    if (head.empty() || StartsWith(head, "BEGIN") || StartsWith(head, "END") ||
        (skipTable && StartsWith(head, "TABLE")))
        return std::string();
    std::size_t lead = alphabet.find(line[0]);
    if (lead == std::string::npos) return std::string();
    std::size_t n = lead;
    // Whole triplets take four characters, one byte left over takes two and two take three: n = 4
    // gives 4 + 2 = 6.
    std::size_t encoded = n / 3 * 4 + (n % 3 == 1 ? 2 : 0) + (n % 3 == 2 ? 3 : 0);
    std::string data = line.substr(1, encoded);
    // Short lines, such as those that lost trailing blanks, are filled up; the blank is in neither
    // line alphabet, so DecodeQuartets reads it as 0.
    data.resize(encoded, ' ');
    std::string bytes = DecodeQuartets(data, alphabet);
    bytes.resize(n, '\0');
    return bytes;
}

}  // namespace

// Built at run time, unlike the literal alphabets, so static initializers in other source files
// may run before it is filled.
const std::string UuAlphabet = MakeUuAlphabet();

const ByteSet& QuotedPrintableSet() {
    static const ByteSet set = [] {
        ByteSet s;
        for (int b = 0; b < 32; ++b) s.set(b);
        s.set('=');
        for (int b = 127; b < 256; ++b) s.set(b);
        return s;
    }();
    return set;
}

std::string DecodeEscapes(const std::string& text, char escape) {
    std::string out;
    out.reserve(text.size());
    std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        char c = text[i];
        if (c != escape) {
            out += c;
            ++i;
            continue;
        }
        // With fewer than two characters left, the escape and what follows it are dropped. That
        // also covers a soft break closing the text: "a=" plus a newline gives "a".
        if (i + 2 >= n) break;  // an escape at the very end has nothing to say
        char next = text[i + 1];
        // An escaped line end is a soft break and leaves no output. CR LF and LF CR both count as
        // one break.
        if (next == '\n' || next == '\r') {
            i += 2;
            char other = next == '\n' ? '\r' : '\n';
            if (i < n && text[i] == other) ++i;
            continue;
        }
        int hi = HexDigitValue(static_cast<unsigned char>(next));
        int lo = HexDigitValue(static_cast<unsigned char>(text[i + 2]));
        if (hi >= 0 && lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 3;
        } else {
            // Only the escape is passed through, and the next character is examined afresh: "==41"
            // gives "=A".
            out += escape;
            ++i;
        }
    }
    return out;
}

std::string QuotedPrintableDecode(const std::string& text) { return DecodeEscapes(text, '='); }

// The set has to contain the escape character itself, or DecodeEscapes could not tell a literal
// one from an escape.
std::string EncodeEscapes(const std::string& bytes, char escape, const ByteSet& set) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (set.test(b)) {
            out += escape;
            out += digits[b >> 4];
            out += digits[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string QuotedPrintableEncode(const std::string& line) {
    return EncodeEscapes(line, '=', QuotedPrintableSet());
}

std::string Base64Decode(const std::string& text) {
    static const auto values = [] {
        std::array<int8_t, 256> v;
        v.fill(-1);
        for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(Base64Alphabet[i])] = static_cast<int8_t>(i);
        return v;
    }();
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int pending = 0;
    for (char c : text) {
        int v = values[static_cast<unsigned char>(c)];
        // Line ends, pads and other foreign characters are skipped without disturbing the
        // grouping.
        if (v < 0) continue;
        bits = bits << 6 | static_cast<uint32_t>(v);
        if (++pending == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8);
            out += static_cast<char>(bits);
            bits = 0;
            pending = 0;
        }
    }
    // Three leftover characters hold 18 bits, two bytes and two spare bits; two hold 12, one byte
    // and four spare. "TWE=" gives "Ma". A single leftover character is dropped.
    if (pending == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>(bits >> 2);
    } else if (pending == 2) {
        out += static_cast<char>(bits >> 4);
    }
    return out;
}

std::string Base64Encode(const std::string& bytes) { return EncodeTriplets(bytes, Base64Alphabet); }

std::string ImapBase64Decode(const std::string& text) { return DecodeQuartets(text, ImapBase64Alphabet); }

std::string ImapBase64Encode(const std::string& bytes) { return EncodeTriplets(bytes, ImapBase64Alphabet); }

// Works by position: an unknown character keeps its place with value 0, and a place past the end
// counts as the pad. Text without padding therefore decodes to the right length, which the line
// decoders and the UTF-7 reader depend on.
std::string DecodeQuartets(const std::string& text, const std::string& alphabet) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    auto value = [&](std::size_t at) -> unsigned {
        if (at >= text.size()) return 64;
        std::size_t p = alphabet.find(text[at]);
        if (p == std::string::npos) return 0;
        return static_cast<unsigned>(p);  // the 65th character is the end value 64
    };
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned v[4] = {value(i), value(i + 1), value(i + 2), value(i + 3)};
        uint32_t bits = (v[0] & 63) << 18 | (v[1] & 63) << 12 | (v[2] & 63) << 6 | (v[3] & 63);
        out += static_cast<char>(bits >> 16);
        if (v[2] != 64) out += static_cast<char>(bits >> 8);
        if (v[3] != 64) out += static_cast<char>(bits);
    }
    return out;
}

std::string UuLineDecode(const std::string& line) { return LineDecode(line, UuAlphabet, true); }

std::string XxLineDecode(const std::string& line) { return LineDecode(line, XxAlphabet, false); }

}  // namespace skorvel
