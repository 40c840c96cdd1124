/*
 * Goes from the module's path to its version resource, then to the FileVersion string under the
 * first translation's key; a step that fails gives an empty string.
 */
#include "antispam/daemon/module_version.h"

#include <cstdio>
#include <vector>

namespace skorvel {

std::string ModuleFileVersion(HMODULE module) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    // A return of MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH) return "";
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return "";
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path, 0, size, data.data())) return "";
    struct translation {
        WORD language, codePage;
    };
    translation* pairs = nullptr;
    UINT pairsSize = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pairs), &pairsSize) ||
        pairsSize < sizeof(translation))
        return "";
    char key[64];
    // Language 0x0409 with code page 0x04B0 gives the block name 040904B0.
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04X%04X\\FileVersion", pairs[0].language, pairs[0].codePage);
    char* value = nullptr;
    UINT valueSize = 0;
    if (!VerQueryValueA(data.data(), key, reinterpret_cast<void**>(&value), &valueSize) || !value) return "";
    // value points into data, so the text is copied before the buffer goes.
    return std::string(value, strnlen(value, valueSize));
}

}  // namespace skorvel
