/*
 * Replaces each encoded word of a header value by its decoded text. DecodeHeaderText finds the
 * opening, EncodedWordEnd the close, and DecodeWord converts what lies between, returning a
 * malformed word unchanged.
 */
#include "antispam/lib/encoded_words.h"

#include "antispam/lib/charset_conversion.h"
#include "antispam/lib/text_utils.h"
#include "antispam/lib/transfer_codings.h"

namespace skorvel {

namespace {

std::string DecodeWord(const std::string& word, CharsetId target) {
    std::string inner = word.substr(2, word.size() - 4);
    std::size_t mark = inner.find('?');
    // Exactly one encoding letter between the charset and the text.
    if (mark == std::string::npos || inner.size() < mark + 3 || inner[mark + 2] != '?') return word;
    std::string charset = TextBefore(inner.substr(0, mark), "*");
    CharsetId id = CharsetIdFromName(charset);
    char letter = UpperCase(std::string(1, inner[mark + 1]))[0];
    std::string text = inner.substr(mark + 3);
    if (letter == 'B') return ConvertCharset(Base64Decode(text), id, target);
    if (letter == 'Q') {
        // Must come before the decoding, so that an underscore written as =5F survives.
        for (char& c : text)
            if (c == '_') c = ' ';
        return ConvertCharset(QuotedPrintableDecode(text), id, target);
    }
    return word;
}

}  // namespace

// Positions count from 1. In "=?utf-8?B?QQ==?=" start is 1 and the result 15, the "?" at index 14.
int EncodedWordEnd(const std::string& value, int start) {
    if (start < 1) return 0;
    int marks = 0;
    for (std::size_t i = static_cast<std::size_t>(start) + 1; i + 1 < value.size(); ++i) {
        if (value[i] != '?') continue;
        // Two marks enclose the encoding letter, so only the third can close: in "?Q?=41?=" the
        // first "?=" is text.
        if (++marks >= 3 && value[i + 1] == '=') return static_cast<int>(i) + 1;
    }
    return 0;
}

std::string DecodeHeaderText(const std::string& value, CharsetId target) {
    // Walks by position: a header of many encoded words costs one pass.
    std::string result;
    std::size_t from = 0;
    for (;;) {
        std::size_t opening = value.find("=?", from);
        if (opening == std::string::npos) break;
        int end = EncodedWordEnd(value, static_cast<int>(opening) + 1);
        if (end == 0) break;
        std::string before = value.substr(from, opening - from);
        // Blanks alone between two encoded words are dropped, as RFC 2047 asks.
        if (!TrimWhitespace(before).empty()) result += before;
        result += DecodeWord(value.substr(opening, static_cast<std::size_t>(end) + 1 - opening), target);
        from = static_cast<std::size_t>(end) + 1;
    }
    return result + value.substr(from);
}

}  // namespace skorvel
