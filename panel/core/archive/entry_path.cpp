#include "panel/core/archive/entry_path.h"

#include <cwchar>

namespace panel {

namespace {

// Windows drops trailing dots and blanks from a path component, so "..." or
// ". ." would also name the parent folder, and " " the folder itself.
bool only_dots_and_blanks(std::wstring_view part) {
    return part.find_first_not_of(L". ") == std::wstring_view::npos;
}

// Names Windows opens as a device in any folder, with any extension
// ("NUL.txt", "com1.log"): writing such an entry would write to the device.
bool device_name(std::wstring_view part) {
    std::wstring_view base = part.substr(0, part.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
    std::wstring upper(base);
    for (wchar_t& c : upper)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    for (const wchar_t* name : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"})
        if (upper == name) return true;
    if (upper.size() == 4 && (upper.starts_with(L"COM") || upper.starts_with(L"LPT"))) {
        const wchar_t digit = upper[3];
        return (digit >= L'0' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' || digit == L'\u00b3';
    }
    return false;
}

bool reserved_character(wchar_t c) { return c < 32 || wcschr(L"<>\"|?*", c) != nullptr; }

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
            if (device_name(part)) return refuse(L"device name (CON, NUL, COM1, LPT1 ...)");
            // Windows drops them, so the file would land under another name.
            if (part.back() == L'.' || part.back() == L' ') return refuse(L"name ends in a dot or a blank");
            for (wchar_t c : part)
                if (reserved_character(c)) return refuse(L"character not allowed in a file name");
            if (!relative.empty()) relative += L'\\';
            relative.append(part);
        }
        start = end + 1;
    }
    if (relative.empty()) return refuse(L"empty name");
    return {relative, {}};
}

}  // namespace panel
