#include "panel/core/crypto/file_sha256.h"

#include <windows.h>

#include <gcrypt.h>

#include <cwctype>
#include <vector>

namespace panel {

std::wstring FileSha256(const std::wstring& path) {
    static const bool ready = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)ready;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    gcry_md_hd_t hash = nullptr;
    if (gcry_md_open(&hash, GCRY_MD_SHA256, 0) != 0) {
        CloseHandle(file);
        return {};
    }
    std::vector<unsigned char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        gcry_md_write(hash, buffer.data(), got);
    }
    CloseHandle(file);
    std::wstring out;
    if (ok) {
        const unsigned char* digest = gcry_md_read(hash, GCRY_MD_SHA256);
        static const wchar_t kHex[] = L"0123456789abcdef";
        for (int i = 0; i < 32; ++i) {
            out += kHex[digest[i] >> 4];
            out += kHex[digest[i] & 15];
        }
    }
    gcry_md_close(hash);
    return out;
}

bool SameSha256(const std::wstring& expected, const std::wstring& actual) {
    std::wstring folded;
    for (wchar_t c : expected)
        if (!std::iswspace(c)) folded += static_cast<wchar_t>(std::towlower(c));
    return folded.size() == 64 && folded == actual;
}

}  // namespace panel
