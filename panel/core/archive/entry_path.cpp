#include "panel/core/archive/entry_path.h"

namespace panel {

namespace {

// Windows drops trailing dots and blanks from a path component, so "..." or
// ". ." would also name the parent folder, and " " the folder itself.
bool only_dots_and_blanks(std::wstring_view part) {
    return part.find_first_not_of(L". ") == std::wstring_view::npos;
}

}  // namespace

EntryPath CheckEntryPath(std::wstring_view name) {
    auto refuse = [](const wchar_t* why) { return EntryPath{{}, why}; };
    if (name.empty()) return refuse(L"empty name");
    if (name.find(L'\0') != std::wstring_view::npos) return refuse(L"name holds a NUL character");
    if (name.front() == L'\\' || name.front() == L'/') return refuse(L"absolute path");
    if (name.find(L':') != std::wstring_view::npos) return refuse(L"drive or stream name (colon)");
    std::wstring relative;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of(L"\\/", start);
        if (end == std::wstring_view::npos) end = name.size();
        std::wstring_view part = name.substr(start, end - start);
        // "a//b", "./a" and a trailing separator are harmless; any other
        // component of dots or blanks alone is not.
        if (!part.empty() && part != L".") {
            if (only_dots_and_blanks(part)) return refuse(L"\"..\" component (a folder above the target)");
            if (!relative.empty()) relative += L'\\';
            relative.append(part);
        }
        start = end + 1;
    }
    if (relative.empty()) return refuse(L"empty name");
    return {relative, {}};
}

}  // namespace panel
