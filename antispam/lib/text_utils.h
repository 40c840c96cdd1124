// Small pure functions on 8-bit byte strings, integers and the millisecond
// tick, the bottom layer of the antispam daemon's library. A text is a
// std::string holding any bytes; positions are 1-based and 0 means "not
// found". None of them fails: bad input gives the documented fallback.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skorvel {

class TByteStream;

// Time ---------------------------------------------------------------------

// Milliseconds from the high-resolution counter (the tick count when the
// system has none); wraps at 2^32.
uint32_t MilliTick();
// Span between two ticks; a wrap is honoured, a tick that went slightly
// backwards gives a small positive span instead of a huge one.
uint32_t TickSpan(uint32_t oldTick, uint32_t newTick);

// Numbers as bytes -----------------------------------------------------------

std::string PackWord(uint16_t value);
uint16_t UnpackWord(const std::string& text, int position);
std::string PackLong(uint32_t value);
std::string ToBinaryText(uint64_t value, int minimumWidth);
uint32_t FromBinaryText(const std::string& text);

// Address tests --------------------------------------------------------------

bool IsOctetText(const std::string& text);
bool IsIPv4Text(const std::string& text);
bool IsIPv6Text(const std::string& text);
std::string IPv4ToBytes(const std::string& dotted);

// Cutting and searching --------------------------------------------------------

std::string TextBefore(const std::string& value, const std::string& delimiter);
std::string TextAfter(const std::string& value, const std::string& delimiter);
std::string CutField(std::string& value, const std::string& delimiter);
std::string CutFieldTrimmed(std::string& value, const std::string& delimiter);
std::string CutFieldQuoted(std::string& value, const std::string& delimiter, char quote);

// Blanks (0x20) only.
std::string TrimLeadingSpaces(const std::string& text);
std::string TrimTrailingSpaces(const std::string& text);
std::string TrimSpaces(const std::string& text);
// Whitespace: every byte at or below 0x20.
std::string TrimWhitespace(std::string_view text);
std::string TrimTrailingWhitespace(std::string_view text);
std::string UpperCase(std::string_view text);  // ASCII letters only
int HexDigitValue(unsigned char c);               // -1 for a byte that is no hex digit
bool StartsWith(std::string_view text, std::string_view prefix);

std::string AngleAddress(const std::string& headerValue);
std::string HeaderParameter(const std::string& headerValue, const std::string& name);
std::string Unquote(const std::string& text, char quote);
std::string ReplaceAll(const std::string& value, const std::string& search,
                       const std::string& replacement);
int LastPosUpTo(const std::string& text, const std::string& value, int position);
int FindFrom(const std::string& text, const std::string& value, int start);
// Position of the first CR or LF, with the line end found there (CR, LF,
// CR LF or LF CR); -1 and an empty line end when there is none.
int FindLineBreak(const std::string& value, std::string& lineEnd);
int CountChar(const std::string& text, char byte);
// Lines of a text cut at CR LF, LF or CR (each one break); a break at the
// very end gives no empty last line. Every other byte, NUL included, stays.
std::vector<std::string> SplitAtLineBreaks(const std::string& text);
// The same lines, handed one by one to the sink, without a list of them all.
template <typename Sink>
void ForEachLine(const std::string& text, Sink&& sink) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t at = text.find_first_of("\r\n", start);
        if (at == std::string::npos) {
            sink(text.substr(start));
            break;
        }
        sink(text.substr(start, at - start));
        start = at + 1;
        if (text[at] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

// Streams -------------------------------------------------------------------

std::string ReadStreamText(TByteStream& stream, std::size_t count);
void WriteStreamText(TByteStream& stream, const std::string& text);

}  // namespace skorvel
