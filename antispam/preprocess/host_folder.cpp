/*
 * Finds the folder of the running program and loads libraries from there by full path, so that the
 * usual library search does not choose the file.
 */
#include "antispam/preprocess/host_folder.h"

#include <windows.h>

#include <vector>

namespace skorvel {

std::wstring HostProgramFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        // A result equal to the buffer size means the path was cut, so the buffer doubles, from
        // 260 to 520 characters, and the call is repeated.
        if (n < path.size()) {
            std::wstring full(path.data(), n);
            const std::size_t slash = full.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash);
        }
        path.resize(path.size() * 2);
    }
}

void* LoadFromHostFolder(const std::wstring& fileName) {
    const std::wstring folder = HostProgramFolder();
    // Without a folder the path would begin with a backslash and point to the root of the current
    // drive.
    if (folder.empty()) return nullptr;
    const std::wstring full = folder + L"\\" + fileName;
    if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
    // The library's own dependencies are looked for beside it, not in the
    // current directory.
    return LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace skorvel
