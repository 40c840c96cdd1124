/*
 * Answers text lookups from memory, keeping one parsed table per file. Each lookup first compares
 * the file's time stamp and size with those stored; on a difference the whole section is read
 * again, split into keys and values, and stored before the id is looked up. File paths and ids go
 * through the same folding on storing and on searching, or they would not meet. The cache and the
 * parse counter are shared without a lock, so lookups belong on one thread.
 */
#include "panel/core/translation/language_file.h"

#include <windows.h>

#include <map>
#include <unordered_map>
#include <vector>

namespace panel {
namespace {

constexpr wchar_t kSection[] = L"vantora";

// Drops spaces and tabs at both ends and lowers the case, so " Btn_OK " and "btn_ok" are one key.
// Used on paths as well, it does not join a relative path with its full form.
std::wstring folded(std::wstring text) {
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    text.erase(0, start);
    if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

struct ParsedFile {
    FILETIME written{};
    ULONGLONG size = 0;
    std::unordered_map<std::wstring, std::wstring> texts;  // by folded id
};

// Rises once per parse, not per lookup, so an unchanged count across lookups shows that the cache
// answered.
int g_parse_count = 0;

// The section's "key=value" lines, read through the profile interface.
std::wstring section_lines(const std::wstring& file) {
    // Counted in characters. A full first buffer of 16,384 comes back as 16,382, which fails the
    // test below and doubles the buffer.
    std::vector<wchar_t> buffer(16 * 1024);
    for (;;) {
        DWORD n = GetPrivateProfileSectionW(kSection, buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
        // A section that does not fit comes back cut, with its length being
        // the buffer's size minus two.
        if (n + 2 < buffer.size()) return std::wstring(buffer.data(), n);
        // Stops the doubling at 16,777,216 characters, ten doublings on; a longer section is
        // returned cut.
        if (buffer.size() >= 16u * 1024 * 1024) return std::wstring(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

void parse(const std::wstring& file, ParsedFile& parsed) {
    ++g_parse_count;
    // The table may hold the file's former texts; since the first entry of a key wins below, they
    // would otherwise outlive the edit.
    parsed.texts.clear();
    const std::wstring lines = section_lines(file);
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find(L'\0', at);
        if (end == std::wstring::npos) end = lines.size();
        std::wstring line = lines.substr(at, end - at);
        at = end + 1;
        // Only the first equals sign divides, so "sum=a=b" gives the key "sum" and the text "a=b".
        // Lines without one are skipped.
        std::size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) continue;
        std::wstring value = line.substr(eq + 1);
        // As the single-key lookup does: one pair of enclosing quotes goes.
        if (value.size() >= 2 && ((value.front() == L'"' && value.back() == L'"') ||
                                  (value.front() == L'\'' && value.back() == L'\'')))
            value = value.substr(1, value.size() - 2);
        // The first line of a key counts, as for the single-key lookup.
        parsed.texts.try_emplace(folded(line.substr(0, eq)), std::move(value));
    }
}

}  // namespace

std::wstring ProfileText(const std::wstring& file, const std::wstring& id) {
    static std::map<std::wstring, ParsedFile> cache;  // by folded path
    const std::wstring key = folded(file);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &info)) {
        // Forgetting the entry makes a file that comes back be parsed anew, even with its old
        // stamp and size.
        cache.erase(key);
        return {};
    }
    const ULONGLONG size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    auto found = cache.find(key);
    if (found == cache.end() || CompareFileTime(&found->second.written, &info.ftLastWriteTime) != 0 ||
        found->second.size != size) {
        ParsedFile& parsed = cache[key];
        // The stamp was taken before the file is read, so a change that lands in between differs
        // at the next lookup and leads to another parse.
        parsed.written = info.ftLastWriteTime;
        parsed.size = size;
        parse(file, parsed);
        found = cache.find(key);
    }
    auto text = found->second.texts.find(folded(id));
    // A missing key and a key stored with no text look the same to the caller.
    return text == found->second.texts.end() ? std::wstring() : text->second;
}

// There is no escape for the backslash itself: two backslashes and an n give one backslash and a
// line break. A backslash at the very end is kept.
std::wstring ExpandLineBreaks(const std::wstring& stored) {
    std::wstring out;
    out.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == L'\\' && i + 1 < stored.size() && stored[i + 1] == L'n') {
            out += L"\r\n";
            // Steps over the n, which the line break has already replaced.
            ++i;
        } else {
            out += stored[i];
        }
    }
    return out;
}

int ProfileParseCount() { return g_parse_count; }

}  // namespace panel
