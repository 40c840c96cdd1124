/*
 * Cuts, trims, converts and searches byte strings, with a millisecond tick beside them. Most of
 * the cutting rests on two helpers: Pos, which finds a plain delimiter, and CutQuotedAt, which
 * skips delimiters inside quotes. The Cut functions take a field off the front of the caller's
 * string and leave the remainder there, so repeated calls walk through the fields; the address
 * tests and IPv4ToBytes work that way on a copy. HeaderParameter walks by index instead and passes
 * the value it finds through Unquote. No state is kept between calls.
 */
#include "antispam/lib/text_utils.h"

#include <windows.h>

#include "antispam/lib/byte_stream.h"

namespace skorvel {

namespace {

// The 1-based result lets 0 mean "not found", so callers subtract 1 to get an index. An empty
// needle counts as not found, although std::string::find would report a match at the start.
int Pos(const std::string& needle, const std::string& hay) {
    if (needle.empty()) return 0;
    std::size_t at = hay.find(needle);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// The unsigned parameter matters: as signed chars, bytes from 0x80 up would be negative and would
// count as white.
bool IsWhite(unsigned char c) { return c <= 0x20; }

// A hexadecimal number 0..0xFFFF; leading zeros are fine.
bool IsHexWord(const std::string& text) {
    if (text.empty()) return false;
    uint32_t value = 0;
    for (unsigned char c : text) {
        int digit = HexDigitValue(c);
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint32_t>(digit);
        // Checked after every digit, so value cannot overflow however long the text is.
        if (value > 0xFFFF) return false;
    }
    return true;
}

// A decimal integer with an optional sign, as the platform reads it;
// anything else (or a value past 32 bits) gives the fallback.
int32_t DecimalOr(const std::string& text, int32_t fallback) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Empty text and a lone sign both end here.
    if (i == text.size()) return fallback;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + (c - '0');
        // The bound is one above INT32_MAX so that -2147483648 still gets through; the same digits
        // without the minus are turned away by the range test below. Stopping here also keeps a
        // long run of digits from overflowing value.
        if (value > 0x80000000LL) return fallback;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return fallback;
    return static_cast<int32_t>(value);
}

}  // namespace

uint32_t MilliTick() {
    LARGE_INTEGER frequency, counter;
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 &&
        QueryPerformanceCounter(&counter)) {
        // Split so that the multiplication cannot overflow on a long uptime.
        uint64_t whole = static_cast<uint64_t>(counter.QuadPart / frequency.QuadPart);
        // The remainder is smaller than the frequency, so multiplying it by 1000 stays small. With
        // a frequency of 10,000,000 and a counter of 25,000,000, whole is 2 and part is 5,000,000,
        // which gives 2000 + 500 = 2500 ms.
        uint64_t part = static_cast<uint64_t>(counter.QuadPart % frequency.QuadPart);
        uint64_t ms = whole * 1000 + part * 1000 / static_cast<uint64_t>(frequency.QuadPart);
        return static_cast<uint32_t>(ms);
    }
    return GetTickCount();
}

uint32_t TickSpan(uint32_t oldTick, uint32_t newTick) {
    if (oldTick == newTick) return 0;
    if (newTick > oldTick) return newTick - oldTick;
    // Unsigned subtraction gives the right span across the wrap: from 0xFFFFFFF0 to 0x10 it is
    // 0x20, or 32 ms. When both ticks lie in the same half, as with 1000 then 990, the clock is
    // taken to have stepped back and the result is 10.
    if (oldTick >= 0x80000000u && newTick < 0x80000000u) return newTick - oldTick;  // wrapped
    return oldTick - newTick;
}

// High byte first: 0x1234 becomes the bytes 0x12 0x34. The braces build a string of exactly two
// chars, so zero bytes are kept.
std::string PackWord(uint16_t value) {
    return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

// Reads the high byte at the 1-based position and the low byte after it, the order PackWord
// writes. A position below 1, or one without a byte after it, gives 0, which looks the same as a
// stored zero.
uint16_t UnpackWord(const std::string& text, int position) {
    if (position < 1 || static_cast<std::size_t>(position) + 1 > text.size()) return 0;
    auto hi = static_cast<unsigned char>(text[position - 1]);
    auto lo = static_cast<unsigned char>(text[position]);
    return static_cast<uint16_t>(hi << 8 | lo);
}

std::string PackLong(uint32_t value) {
    std::string out(4, '\0');
    // The shifts run 24, 16, 8, 0, so the highest byte comes first.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (24 - 8 * i));
    return out;
}

std::string ToBinaryText(uint64_t value, int minimumWidth) {
    std::string digits;
    // The body runs once even for zero, which gives "0" rather than an empty text.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 1)));
        value >>= 1;
    } while (value != 0);
    // Only pads, never cuts: 5 with width 3 or less stays "101", with width 8 it becomes
    // "00000101". The cast to int keeps a negative width from turning into a huge unsigned one.
    if (static_cast<int>(digits.size()) < minimumWidth)
        digits.insert(0, static_cast<std::size_t>(minimumWidth) - digits.size(), '0');
    return digits;
}

// Reading stops at the first byte that is not a binary digit, so "101x1" gives 5 and an empty text
// 0. Past 32 digits the high bits drop out and the low 32 remain.
uint32_t FromBinaryText(const std::string& text) {
    uint32_t value = 0;
    for (char c : text) {
        if (c != '0' && c != '1') break;
        value = value * 2 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// Leading zeros are accepted, so "007" passes; the range test inside the loop keeps value from
// overflowing.
bool IsOctetText(const std::string& text) {
    if (text.empty()) return false;
    int value = 0;
    for (unsigned char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > 255) return false;
    }
    return true;
}

// Three cuts leave the fourth octet in rest. "1.2.3" fails because rest is then empty, "1.2.3.4.5"
// because rest is "4.5". Blanks around the octets are trimmed by the cuts and do no harm.
bool IsIPv4Text(const std::string& text) {
    std::string rest = text;
    for (int i = 0; i < 3; ++i)
        if (!IsOctetText(CutFieldTrimmed(rest, "."))) return false;
    return IsOctetText(rest);
}

// For "::1" the first cut gives an empty field that is not counted as a double colon, the second
// gives the empty field that is, and the third gives "1", which passes as the last field. An empty
// text never enters the loop and fails.
bool IsIPv6Text(const std::string& text) {
    std::string rest = text;
    bool first = true;
    int doubleColons = 0;
    int fields = 0;
    bool lastPassed = false;
    while (!rest.empty()) {
        std::string field = CutFieldTrimmed(rest, ":");
        bool last = rest.empty();
        ++fields;
        if (field.empty()) {
            // The very first empty field is the front half of a leading "::".
            if (!first && ++doubleColons > 1) return false;
            first = false;
            lastPassed = false;
            continue;
        }
        first = false;
        if (fields > 8) return false;
        if (last) {
            // A zone such as "%3" is looked for on the last field only and must itself be a
            // hexadecimal word. In an earlier field the percent sign fails the digit test.
            std::size_t zone = field.find('%');
            if (zone != std::string::npos) {
                if (!IsHexWord(field.substr(zone + 1))) return false;
                field.resize(zone);
            }
        }
        if (!IsHexWord(field)) return false;
        lastPassed = last;
    }
    return lastPassed;
}

// Converts without validating and returns four bytes whatever comes in: a part that is missing or
// no number becomes 0, and a larger one keeps its low byte, so 300 gives 44. Call IsIPv4Text first
// where bad text must be told from zeros.
std::string IPv4ToBytes(const std::string& dotted) {
    std::string rest = dotted;
    std::string out;
    for (int i = 0; i < 4; ++i) {
        std::string part = i < 3 ? CutFieldTrimmed(rest, ".") : rest;
        out += static_cast<char>(DecimalOr(part, 0) & 0xFF);
    }
    return out;
}

// Without the delimiter the whole value comes back, here and in TextAfter alike, so the result
// alone does not show whether it was found.
std::string TextBefore(const std::string& value, const std::string& delimiter) {
    int at = Pos(delimiter, value);
    return at == 0 ? value : value.substr(0, static_cast<std::size_t>(at) - 1);
}

std::string TextAfter(const std::string& value, const std::string& delimiter) {
    int at = Pos(delimiter, value);
    return at == 0 ? value : value.substr(static_cast<std::size_t>(at) - 1 + delimiter.size());
}

// Without a delimiter the whole value becomes the field and value is left empty. A value that ends
// in its only delimiter also ends up empty, so "a" and "a:" look the same to the caller
// afterwards.
std::string CutField(std::string& value, const std::string& delimiter) {
    int at = Pos(delimiter, value);
    if (at == 0) {
        std::string field;
        field.swap(value);
        return field;
    }
    std::string field = value.substr(0, static_cast<std::size_t>(at) - 1);
    value.erase(0, static_cast<std::size_t>(at) - 1 + delimiter.size());
    return field;
}

// The remainder is trimmed as well, which changes the caller's string even behind the delimiter.
// Only blanks go; tabs stay.
std::string CutFieldTrimmed(std::string& value, const std::string& delimiter) {
    std::string field = TrimSpaces(CutField(value, delimiter));
    value = TrimSpaces(value);
    return field;
}

namespace {

// The field that begins at `from`, cut at the first delimiter outside quotes,
// as the index just past its end; `from` moves past the delimiter, or to the
// end when there is none. Working by position keeps a walk over many fields
// linear in the value's length.
std::size_t CutQuotedAt(const std::string& value, std::size_t& from, const std::string& delimiter, char quote) {
    bool outside = true;
    std::size_t i = from;
    while (i < value.size()) {
        if (outside && !delimiter.empty() && value.compare(i, delimiter.size(), delimiter) == 0) {
            from = i + delimiter.size();
            return i;
        }
        // A doubled quote flips the state twice and so leaves it as it was. After a quote that is
        // never closed, the rest of the value is one field.
        if (value[i++] == quote) outside = !outside;
    }
    from = value.size();
    return value.size();
}

bool IsWhiteAt(const std::string& text, std::size_t at) { return IsWhite(static_cast<unsigned char>(text[at])); }

}  // namespace

// The quotes stay in the returned field; Unquote removes them. The field is copied before the
// erase, which would shift the bytes under it.
std::string CutFieldQuoted(std::string& value, const std::string& delimiter, char quote) {
    std::size_t from = 0;
    std::string field = value.substr(0, CutQuotedAt(value, from, delimiter, quote));
    value.erase(0, from);
    return field;
}

std::string TrimLeadingSpaces(const std::string& text) {
    std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

std::string TrimTrailingSpaces(const std::string& text) {
    std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string TrimSpaces(const std::string& text) { return TrimLeadingSpaces(TrimTrailingSpaces(text)); }

std::string TrimWhitespace(std::string_view text) {
    std::size_t start = 0, end = text.size();
    while (start < end && IsWhite(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && IsWhite(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(start, end - start));
}

std::string TrimTrailingWhitespace(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsWhite(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(0, end));
}

// The length never changes and bytes outside a-z stay as they are, whatever the locale.
// HeaderParameter relies on the equal length when it steps over the name.
std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

int HexDigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "x <y> z" gives "y". Without brackets both cuts return their input, so the whole value comes
// back trimmed.
std::string AngleAddress(const std::string& headerValue) {
    return TrimWhitespace(TextBefore(TextAfter(headerValue, "<"), ">"));
}

// Returns the first match, compared without regard to case. In `text/plain; Charset = "a;b"` the
// quoted semicolon does not end the field, and "charset" yields a;b. The part before the first
// semicolon is tested like the other fields.
std::string HeaderParameter(const std::string& headerValue, const std::string& name) {
    // Fields are looked at in place, by their bounds; only the value found
    // is copied.
    const std::string upperName = UpperCase(name);
    std::size_t from = 0;
    while (from < headerValue.size()) {
        std::size_t begin = from;
        std::size_t end = CutQuotedAt(headerValue, from, ";", '"');
        while (begin < end && IsWhiteAt(headerValue, begin)) ++begin;
        while (end > begin && IsWhiteAt(headerValue, end - 1)) --end;
        // The length test keeps the comparison inside this field. Skipping is enough to advance,
        // since CutQuotedAt has already moved from past the delimiter.
        if (end - begin < upperName.size() ||
            UpperCase(headerValue.substr(begin, upperName.size())) != upperName)
            continue;
        begin += upperName.size();
        while (begin < end && IsWhiteAt(headerValue, begin)) ++begin;
        // A bare name without "=" ends the search with an empty result, even if the same name
        // follows later with a value.
        if (begin == end) return std::string();
        if (headerValue[begin] == '=') {
            ++begin;
            while (begin < end && IsWhiteAt(headerValue, begin)) ++begin;
            return Unquote(headerValue.substr(begin, end - begin), '"');
        }
        // A longer parameter name that only begins with this one.
    }
    return std::string();
}

// Drops the quotes wherever they stand and turns a doubled quote inside quotes into one: `"a""b"`
// gives a"b. Text without quotes comes back unchanged, and a backslash has no special meaning.
std::string Unquote(const std::string& text, char quote) {
    if (text.empty() || (text.size() == 2 && text[0] == quote && text[1] == quote)) return std::string();
    std::string out;
    bool inside = false, justDoubled = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != quote) {
            out += c;
        } else if (justDoubled) {
            justDoubled = false;
        } else if (!inside) {
            inside = true;
        } else if (i + 1 < text.size() && text[i + 1] == quote) {
            out += quote;
            // The next byte is known to be the second quote of the pair; the flag makes the next
            // pass swallow it without closing the quoted stretch.
            justDoubled = true;
        } else {
            inside = false;
        }
    }
    return out;
}

// Matches are sought in the source only, so a replacement that contains the search text is not
// replaced again. They do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
std::string ReplaceAll(const std::string& value, const std::string& search,
                       const std::string& replacement) {
    if (value.empty() || search.empty()) return value;
    std::string out;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = value.find(search, from);
        if (at == std::string::npos) break;
        out.append(value, from, at - from);
        out += replacement;
        from = at + search.size();
    }
    out.append(value, from, std::string::npos);
    return out;
}

// Finds the last match that lies wholly within the first position bytes. For "ab" in "abcab",
// position 5 gives 4, but position 4 gives 1 because the later match would end beyond it.
int LastPosUpTo(const std::string& text, const std::string& value, int position) {
    if (text.empty() || position < static_cast<int>(text.size())) return 0;
    std::size_t limit = std::min<std::size_t>(static_cast<std::size_t>(position), value.size());
    // Without this test the subtraction below would wrap around when value is shorter than text.
    if (limit < text.size()) return 0;
    std::size_t at = value.rfind(text, limit - text.size());
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// The result counts from the beginning of value, not from start: "a" in "banana" from 3 gives 4. A
// start past the end finds nothing.
int FindFrom(const std::string& text, const std::string& value, int start) {
    if (text.empty() || value.empty()) return 0;
    if (start < 1) start = 1;
    std::size_t at = value.find(text, static_cast<std::size_t>(start) - 1);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

int FindLineBreak(const std::string& value, std::string& lineEnd) {
    std::size_t at = value.find_first_of("\r\n");
    if (at == std::string::npos) {
        lineEnd.clear();
        return -1;
    }
    lineEnd.assign(1, value[at]);
    // Only two different bytes form a pair, so in LF LF the second one is left as a break of its
    // own.
    if (at + 1 < value.size() && (value[at + 1] == '\r' || value[at + 1] == '\n') &&
        value[at + 1] != value[at])
        lineEnd += value[at + 1];
    return static_cast<int>(at) + 1;
}

int CountChar(const std::string& text, char byte) {
    int n = 0;
    for (char c : text) n += c == byte;
    return n;
}

// "a", CR LF, CR LF, "b", LF gives "a", an empty line and "b". Unlike FindLineBreak, LF CR counts
// as two breaks here.
std::vector<std::string> SplitAtLineBreaks(const std::string& text) {
    std::vector<std::string> lines;
    ForEachLine(text, [&lines](std::string line) { lines.push_back(std::move(line)); });
    return lines;
}

// This and WriteStreamText need the full TByteStream type, which the header only declares.
std::string ReadStreamText(TByteStream& stream, std::size_t count) { return stream.Read(count); }

void WriteStreamText(TByteStream& stream, const std::string& text) { stream.Write(text); }

}  // namespace skorvel
