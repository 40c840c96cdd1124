/*
 * Converts header text between 8-bit characters and RFC 2047 encoded words. Decoding gathers its
 * result in a string, maps bytes through the table of each word's charset, and copies to the
 * caller's buffer only at the end, cut to the limit. Encoding searches such a table backwards and
 * writes straight into the caller's buffer. No state is kept between calls.
 */
#include "mailcore/store/mime/encoded_words.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/store/mime/base64.h"
#include "mailcore/store/mime/charset_tables.h"
#include "mailcore/store/mime/quoted_printable.h"

namespace {

// Tested before each step, so the last decoded word can take the result past it; the text after
// that is dropped.
constexpr size_t kWorkLimit = 15000;
constexpr size_t kMaxEncodedText = 75;
constexpr int kMaxEncodeInput = 511;

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// An underscore becomes a space, and "=E9" gives 14 * 16 + 9 = 233, mapped through the table. An
// equals sign without two hex digits behind it is kept as it stands.
void decode_q(std::string& out, const char* text, size_t length, const unsigned char* table) {
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '_') {
            out += ' ';
            continue;
        }
        if (c == '=') {
            int high = i + 1 < length ? hex_digit_value(static_cast<unsigned char>(text[i + 1])) : -1;
            int low = high >= 0 && i + 2 < length ? hex_digit_value(static_cast<unsigned char>(text[i + 2])) : -1;
            if (low >= 0) {
                out += static_cast<char>(map_charset_byte(table, static_cast<unsigned char>(high * 16 + low)));
                i += 2;
                continue;
            }
        }
        out += c;
    }
}

void decode_b(std::string& out, const char* text, size_t length, const unsigned char* table) {
    std::string encoded(text, length);
    // Four Base64 characters give at most three bytes, so a buffer of the input's length is
    // enough.
    std::string decoded(length, '\0');
    int written = 0;
    decode_base64_text(&decoded[0], encoded.c_str(), table, &written);
    out.append(decoded.data(), written);
}

// The terminator can land at out[limit], so out needs limit + 1 bytes.
void write_limited(char* out, const char* text, size_t length, size_t limit) {
    if (length > limit) length = limit;
    memcpy(out, text, length);
    out[length] = '\0';
}

}  // namespace

int decode_encoded_words(char* out, int max_length, const char* text, int) {
    if (!out || !text) return 0;
    size_t limit = max_length > 0 ? static_cast<size_t>(max_length) : strlen(text);
    std::string result;
    bool decoded_any = false;
    const char* at = text;
    while (*at && result.size() <= kWorkLimit) {
        if (at[0] != '=' || at[1] != '?') {
            result += *at++;
            continue;
        }
        const char* charset = at + 2;
        const char* mark = strchr(charset, '?');
        // The tests stop at the terminator, so a text that ends right after the charset is not
        // read beyond its end. The encoding must be a single character between question marks.
        if (!mark || !mark[1] || mark[2] != '?') {
            write_limited(out, kInvalidDataFormat, strlen(kInvalidDataFormat), limit);
            return -1;
        }
        const char* encoded = mark + 3;
        const char* end = strstr(encoded, "?=");
        // One malformed word gives up the whole text: what result already holds is not delivered.
        if (!end || static_cast<size_t>(end - encoded) > kMaxEncodedText) {
            write_limited(out, kInvalidDataFormat, strlen(kInvalidDataFormat), limit);
            return -1;
        }
        std::string name(charset, mark - charset);
        const unsigned char* table = charset_table(name.c_str());
        // Any character other than Q selects Base64.
        if (mark[1] == 'Q' || mark[1] == 'q')
            decode_q(result, encoded, end - encoded, table);
        else
            decode_b(result, encoded, end - encoded, table);
        decoded_any = true;
        at = end + 2;
        // Only white space between two encoded words disappears.
        const char* next = at;
        while (is_white(*next)) ++next;
        if (next[0] == '=' && next[1] == '?') at = next;
    }
    if (!decoded_any) return 0;
    write_limited(out, result.data(), result.size(), limit);
    return 1;
}

int decode_header_text(char* out, const char* text) { return decode_encoded_words(out, 0, text, 0); }

int encode_header_text(char* out, const char* text, int mode) {
    if (!out || !text) return 0;
    char source[kMaxEncodeInput + 1];
    lstrcpynA(source, text, sizeof source);
    // Must come before the 8-bit test, which has to see the characters that will be encoded.
    if (mode == 2) OemToCharBuffA(source, source, static_cast<DWORD>(strlen(source)));
    bool eight_bit = false;
    for (const char* at = source; *at; ++at)
        if (static_cast<unsigned char>(*at) >= 128) eight_bit = true;
    if (!eight_bit) return 0;

    const unsigned char* table = charset_table("ISO-8859-1");
    // The prefix takes 15 characters, the closing mark 2 and the terminator 1: the 18 that out
    // needs beyond three per character.
    char* write = out + sprintf(out, "=?%s?Q?", "ISO-8859-1");
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(source); *at; ++at) {
        unsigned char c = *at;
        if (c == ' ') {
            *write++ = '_';
        } else if (c == '"' || c == '(' || c == ')' || c == '=' || c == '?' || c == '_') {
            write += sprintf(write, "=%02X", c);
        } else if (c < 128) {
            *write++ = static_cast<char>(c);
        } else {
            // The table gives the character for charset byte 128 + i, so the search runs from
            // character to byte: a match at i = 105 means 233 and is written as "=E9". Without a
            // match the character is written unencoded.
            int index = -1;
            for (int i = 0; table && i < 128 && index < 0; ++i)
                if (table[i] == c) index = i;
            if (index >= 0)
                write += sprintf(write, "=%02X", 128 + index);
            else
                *write++ = static_cast<char>(c);
        }
    }
    strcpy(write, "?=");
    return 1;
}
