#include "antispam/lib/encoded_words.h"

#include "antispam/lib/charset_conversion.h"
#include "antispam/lib/text_utils.h"
#include "antispam/lib/transfer_codings.h"

namespace skorvel {

namespace {

int FirstOpening(const std::string& value) { return FindFrom("=?", value, 1); }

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
        for (char& c : text)
            if (c == '_') c = ' ';
        return ConvertCharset(QuotedPrintableDecode(text), id, target);
    }
    return word;
}

}  // namespace

int EncodedWordEnd(const std::string& value, int start) {
    if (start < 1) return 0;
    int marks = 0;
    for (std::size_t i = static_cast<std::size_t>(start) + 1; i + 1 < value.size(); ++i) {
        if (value[i] != '?') continue;
        if (++marks >= 3 && value[i + 1] == '=') return static_cast<int>(i) + 1;
    }
    return 0;
}

std::string DecodeHeaderText(const std::string& value, CharsetId target) {
    std::string result;
    std::string rest = value;
    int a = FirstOpening(rest);
    int b = EncodedWordEnd(rest, a);
    while (a > 0 && a < b) {
        std::string before = rest.substr(0, static_cast<std::size_t>(a) - 1);
        if (!TrimWhitespace(before).empty()) result += before;
        std::string word = rest.substr(static_cast<std::size_t>(a) - 1, static_cast<std::size_t>(b - a) + 2);
        rest.erase(0, static_cast<std::size_t>(b) + 1);
        result += DecodeWord(word, target);
        a = FirstOpening(rest);
        b = EncodedWordEnd(rest, a);
    }
    return result + rest;
}

}  // namespace skorvel
