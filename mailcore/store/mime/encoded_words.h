// RFC 2047 encoded words in header lines.
#pragma once

// The text that decode_encoded_words writes for a malformed word, cut to the
// caller's limit.
constexpr const char* kInvalidDataFormat = "[Invalid data format]";

// Decodes every "=?charset?X?text?=" of the text and writes at most
// max_length characters (the text's length when 0) and a terminator to out,
// which holds max_length + 1 bytes. 1 decoded; 0 nothing to decode (out
// untouched); -1 malformed (out = "[Invalid data format]", cut to the same
// limit so a short buffer is never overrun).
int decode_encoded_words(char* out, int max_length, const char* text, int unused);

// decode_encoded_words with maximum length 0.
int decode_header_text(char* out, const char* text);

// Q-encodes a text with 8-bit characters as one ISO-8859-1 encoded word. out
// holds 3 characters per text character plus 18. 1 encoded, 0 when the text
// has no 8-bit character (out untouched). Mode 2 converts the text from the
// OEM code page to ANSI first.
int encode_header_text(char* out, const char* text, int mode);
