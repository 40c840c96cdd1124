// A text file as Windows programs write it: UTF-16 with a byte-order mark
// (Notepad's "Unicode"), UTF-8 with or without one, or 8-bit text in the
// ANSI code page; lines ending in CR LF or in LF alone. A file the panel
// edits is read into wide text and written back in the encoding and with
// the line ends it came in, so the programs that read it still can.
#pragma once

#include <stdexcept>
#include <string>

namespace panel {

enum class TextEncoding { Ansi, Utf8, Utf8WithMark, Utf16LE, Utf16BE };

struct TextFileForm {
    TextEncoding encoding = TextEncoding::Ansi;
    bool lf_only = false;  // every line ended in LF alone
};

struct DecodedText {
    std::wstring text;  // lines end in CR LF
    TextFileForm form;
};

// Throws std::runtime_error (UTF-8, English) when the bytes are no text in
// any of those forms (a UTF-16 file of an odd length, say): such a file
// must not be written back from what could be made of it.
DecodedText DecodeTextFile(const std::string& bytes);

// The text (lines ending in CR LF, as an edit control holds them) in that
// form, its byte-order mark included.
std::string EncodeTextFile(const std::wstring& text, const TextFileForm& form);

}  // namespace panel
