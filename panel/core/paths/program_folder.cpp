/*
 * Asks Windows for the running executable's path and cuts off the file name.
 */
#include "panel/core/paths/program_folder.h"

#include <windows.h>

std::wstring program_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result that fills the buffer was cut short, so the loop doubles the buffer and asks
        // again.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring program_folder() {
    std::wstring path = program_path();
    return path.substr(0, path.find_last_of(L'\\') + 1);
}
