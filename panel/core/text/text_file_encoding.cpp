/*
 * Turns a file's raw bytes into wide text and back. Decoding looks for a byte-order mark first,
 * then tries strict UTF-8, and falls back to the ANSI code page; the line ends are made uniform
 * last. What was found travels in the TextFileForm, which the caller must hand back when encoding,
 * since the text alone no longer shows it. Encoding undoes the steps in reverse order: line ends
 * first, then bytes and mark.
 */
#include "panel/core/text/text_file_encoding.h"

#include <windows.h>

#include "panel/core/text/code_page.h"

namespace panel {
namespace {

bool starts_with(const std::string& bytes, const char* mark, std::size_t n) {
    return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0;
}

std::wstring from_utf16(const std::string& bytes, std::size_t start, bool big_endian) {
    // An odd count leaves half a unit over; dropping it would lose a byte when the file is written
    // back.
    if ((bytes.size() - start) % 2 != 0) throw std::runtime_error("the UTF-16 text is cut in the middle of a character");
    std::wstring out;
    out.reserve((bytes.size() - start) / 2);
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        // Bytes 41 00 give 0x0041 in little-endian order, and 00 41 give the same in big-endian.
        // Surrogate pairs pass through as two units.
        out += static_cast<wchar_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
    }
    return out;
}

std::wstring from_utf8_strict(const std::string& bytes, std::size_t start, bool& valid) {
    const char* data = bytes.data() + start;
    const int size = static_cast<int>(bytes.size() - start);
    valid = true;
    // A file of nothing but the mark is valid and empty; the conversion call would report a zero
    // length as a failure.
    if (size == 0) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, size, nullptr, 0);
    if (n <= 0) {
        valid = false;
        return {};
    }
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, size, out.data(), n);
    return out;
}

bool plain_ascii(const std::string& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// CR LF for every line end; remembers whether the file had LF alone.
std::wstring with_crlf(const std::wstring& text, bool& lf_only) {
    std::wstring out;
    out.reserve(text.size() + text.size() / 32);
    // A lone CR counts as neither kind and is copied as it is. "a\nb\r\n" becomes "a\r\nb\r\n"
    // with both flags set, so lf_only is false and a mixed file is written back with CR LF
    // throughout.
    bool any_lf = false, any_crlf = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n') {
            if (i > 0 && text[i - 1] == L'\r') {
                any_crlf = true;
            } else {
                any_lf = true;
                out += L'\r';
            }
        }
        out += text[i];
    }
    lf_only = any_lf && !any_crlf;
    return out;
}

}  // namespace

DecodedText DecodeTextFile(const std::string& bytes) {
    DecodedText decoded;
    std::wstring text;
    if (starts_with(bytes, "\xFF\xFE", 2)) {
        decoded.form.encoding = TextEncoding::Utf16LE;
        text = from_utf16(bytes, 2, false);
    } else if (starts_with(bytes, "\xFE\xFF", 2)) {
        decoded.form.encoding = TextEncoding::Utf16BE;
        text = from_utf16(bytes, 2, true);
    } else if (starts_with(bytes, "\xEF\xBB\xBF", 3)) {
        bool valid = false;
        text = from_utf8_strict(bytes, 3, valid);
        if (!valid) throw std::runtime_error("the text begins as UTF-8 but holds bytes that are no UTF-8");
        decoded.form.encoding = TextEncoding::Utf8WithMark;
    } else {
        // Stays false for pure ASCII as well as for broken UTF-8, and both then take the ANSI
        // branch. A lone E9 at the end of the file, for instance, opens a UTF-8 sequence that
        // never finishes.
        bool valid = false;
        // Pure ASCII reads the same in every 8-bit form; keep it ANSI.
        if (!plain_ascii(bytes)) text = from_utf8_strict(bytes, 0, valid);
        if (valid) {
            decoded.form.encoding = TextEncoding::Utf8;
        } else {
            text = FromCodePage(bytes, CP_ACP);
            decoded.form.encoding = TextEncoding::Ansi;
        }
    }
    // Checked on the decoded text, not the bytes, because ordinary letters in UTF-16 have a zero
    // byte each.
    if (text.find(L'\0') != std::wstring::npos) throw std::runtime_error("the file holds NUL characters; it is no text");
    decoded.text = with_crlf(text, decoded.form.lf_only);
    return decoded;
}

std::string EncodeTextFile(const std::wstring& text, const TextFileForm& form) {
    std::wstring lines;
    if (form.lf_only) {
        lines.reserve(text.size());
        // Drops a CR only when LF follows directly, so a lone CR survives: "a\rb\r\n" becomes
        // "a\rb\n".
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')) lines += text[i];
    } else {
        lines = text;
    }
    switch (form.encoding) {
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            const bool big = form.encoding == TextEncoding::Utf16BE;
            std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
            out.reserve(2 + lines.size() * 2);
            for (wchar_t c : lines) {
                const char high = static_cast<char>((c >> 8) & 0xFF), low = static_cast<char>(c & 0xFF);
                out += big ? high : low;
                out += big ? low : high;
            }
            return out;
        }
        // Empty text still yields the three bytes of the mark.
        case TextEncoding::Utf8WithMark: return "\xEF\xBB\xBF" + ToCodePage(lines, CP_UTF8);
        case TextEncoding::Utf8: return ToCodePage(lines, CP_UTF8);
        case TextEncoding::Ansi: break;
    }
    return ToCodePage(lines, CP_ACP);
}

}  // namespace panel
