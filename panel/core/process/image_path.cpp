/*
 * Brings paths to one spelling so that different ways of writing one executable's path compare
 * equal: SameImagePath normalises both sides and then compares them without case.
 */
#include "panel/core/process/image_path.h"

#include <windows.h>

namespace panel {

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // The ordinal comparison does not depend on the user's locale.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring NormalizeImagePath(const std::wstring& path) {
    std::wstring s;
    s.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        wchar_t c = path[i] == L'/' ? L'\\' : path[i];
        // A doubled separator (the panel's own folder ends with one, and
        // callers add another) means one; a leading "\\" is a share name.
        if (c == L'\\' && !s.empty() && s.back() == L'\\' && s.size() > 1) continue;
        s += c;
    }
    wchar_t full[MAX_PATH * 2];
    DWORD n = GetFullPathNameW(s.c_str(), MAX_PATH * 2, full, nullptr);
    // When a call fails or its result does not fit, s keeps the form it had. GetLongPathNameW
    // fails for a file that does not exist, for example, which leaves the absolute path.
    if (n > 0 && n < MAX_PATH * 2) s.assign(full, n);
    wchar_t long_form[MAX_PATH * 2];
    n = GetLongPathNameW(s.c_str(), long_form, MAX_PATH * 2);
    if (n > 0 && n < MAX_PATH * 2) s.assign(long_form, n);
    return s;
}

bool SameImagePath(const std::wstring& a, const std::wstring& b) {
    return SameTextIgnoringCase(NormalizeImagePath(a), NormalizeImagePath(b));
}

std::wstring ImageFileName(const std::wstring& path) {
    std::size_t cut = path.find_last_of(L"\\/");
    // A path that ends in a separator gives an empty name.
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

}  // namespace panel
