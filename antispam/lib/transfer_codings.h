// Transfer forms of message bodies and header words and back: quoted-
// printable and Base64 (RFC 2045), the IMAP Base64 of modified UTF-7
// (RFC 3501), and the line forms of uuencode and xxencode. Nothing here
// fails: what does not fit the coding is skipped or passed through.
#pragma once

#include <bitset>
#include <string>

namespace skorvel {

extern const char* const Base64Alphabet;      // 65th character is the pad
extern const char* const ImapBase64Alphabet;  // 65th character is the pad
extern const std::string UuAlphabet;          // 64 characters, value 0 is the backtick
extern const char* const XxAlphabet;          // 64 characters

using ByteSet = std::bitset<256>;
// The bytes quoted-printable escapes: controls (TAB, CR, LF too), "=" and
// everything from 127 up. The blank is not escaped.
const ByteSet& QuotedPrintableSet();

std::string DecodeEscapes(const std::string& text, char escape);
std::string QuotedPrintableDecode(const std::string& text);
std::string EncodeEscapes(const std::string& bytes, char escape, const ByteSet& set);
// One line; cutting long lines is the caller's task.
std::string QuotedPrintableEncode(const std::string& line);

std::string Base64Decode(const std::string& text);
std::string Base64Encode(const std::string& bytes);
std::string ImapBase64Decode(const std::string& text);
std::string ImapBase64Encode(const std::string& bytes);
std::string DecodeQuartets(const std::string& text, const std::string& alphabet);

std::string UuLineDecode(const std::string& line);
std::string XxLineDecode(const std::string& line);

}  // namespace skorvel
