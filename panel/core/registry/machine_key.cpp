/*
 * Opens, creates and deletes keys under HKEY_LOCAL_MACHINE, adding KEY_WOW64_64KEY each time so
 * that all three work in the same registry view.
 */
#include "panel/core/registry/machine_key.h"

namespace panel {

LSTATUS OpenMachineKey(const std::wstring& path, REGSAM access, HKEY* key) {
    *key = nullptr;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access | KEY_WOW64_64KEY, key);
}

LSTATUS CreateMachineKey(const std::wstring& path, REGSAM access, HKEY* key) {
    *key = nullptr;
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, access | KEY_WOW64_64KEY, nullptr, key,
                           nullptr);
}

LSTATUS DeleteMachineTree(const std::wstring& path) {
    HKEY key = nullptr;
    LSTATUS status = OpenMachineKey(path, KEY_ALL_ACCESS, &key);
    if (status != ERROR_SUCCESS) return status;
    // With no subkey named, this empties the key but leaves the key itself, which the
    // RegDeleteKeyExW below removes. The open handle carries the view.
    status = RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return status;
    return RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_64KEY, 0);
}

}  // namespace panel
