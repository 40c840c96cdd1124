/*
 * Wraps a few Windows calls and a registry read so that failures come back as empty text instead
 * of errors.
 */
#include "panel/core/utilities/system_queries.h"

#include <windows.h>

#include "panel/core/registry/machine_key.h"

namespace panel {

std::wstring TempDirectory() {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    // On success n is the length without the terminator; for a buffer that is too small it is the
    // size needed, which exceeds MAX_PATH. That case and 0 both give an empty text.
    std::wstring dir(buf, n <= MAX_PATH ? n : 0);
    if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
    return dir;
}

std::wstring SystemDirectory() {
    wchar_t buf[MAX_PATH];
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    // The buffer is one character shorter than in TempDirectory, so n equal to MAX_PATH already
    // means it did not fit.
    std::wstring dir(buf, n < MAX_PATH ? n : 0);
    while (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    return dir;
}

unsigned ProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

std::wstring ProcessorName() {
    HKEY key;
    if (OpenMachineKey(L"Hardware\\Description\\System\\CentralProcessor\\0", KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    wchar_t buf[256] = {};
    // The size keeps back the last character of the zeroed buffer, so the name ends properly even
    // if the registry value has no terminator.
    DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
    std::wstring name;
    if (RegQueryValueExW(key, L"ProcessorNameString", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
        name = buf;
    RegCloseKey(key);
    return name;
}

bool IsNumericText(const std::wstring& text) {
    for (wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    return true;
}

}  // namespace panel
