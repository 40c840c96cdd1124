/*
 * Adds and removes test-domain lines in the text of a hosts file, without touching the file
 * itself. Both functions return a new text and carry all other lines over unchanged, remarks and
 * line ends included.
 */
#include "panel/dialogs/hosts/hosts_entries.h"

#include <windows.h>

#include <vector>

namespace panel {
namespace {

// The line's own end counts as blank space: it is no word of the line.
bool blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

std::vector<std::wstring> words_before_remark(const std::wstring& line) {
    std::vector<std::wstring> words;
    std::size_t i = 0;
    while (i < line.size() && line[i] != L'#') {
        if (blank(line[i])) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < line.size() && !blank(line[i]) && line[i] != L'#') ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool same_name(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace

std::wstring AddHostEntry(const std::wstring& text, const std::wstring& domain) {
    std::wstring out = text;
    // Without this, the new entry would be glued to an unfinished last line. Empty text gets no
    // blank line in front.
    if (!out.empty() && out.back() != L'\n') out += L"\r\n";
    return out + L"127.0.0.1 " + domain + L"\r\n";
}

std::wstring RemoveHostEntry(const std::wstring& text, const std::wstring& domain) {
    std::wstring out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        std::size_t next = end == std::wstring::npos ? text.size() : end + 1;
        const std::wstring line = text.substr(start, next - start);
        const std::vector<std::wstring> words = words_before_remark(line);
        // The count is checked before the words are indexed, as blank and remark lines have none.
        // Duplicate lines of the domain all go.
        const bool entry = words.size() == 2 && words[0] == L"127.0.0.1" && same_name(words[1], domain);
        if (!entry) out += line;
        start = next;
    }
    return out;
}

}  // namespace panel
