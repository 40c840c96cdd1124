/*
 * Computes a file's digest in pieces of 1 MiB and compares digest texts. In FileSha256 the flag ok
 * carries a failure of any hashing or reading step to the end, so the file handle and the hash
 * context are released on either outcome and a failure comes out as an empty string.
 */
#include "panel/core/crypto/file_sha256.h"

#include <windows.h>

#include <mbedtls/sha256.h>

#include <cwctype>
#include <vector>

namespace panel {

std::wstring FileSha256(const std::wstring& path) {
    // Sharing for reading only keeps others from opening the file for writing while it is hashed;
    // the open fails if someone already has it open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    mbedtls_sha256_context hash;
    mbedtls_sha256_init(&hash);
    bool ok = mbedtls_sha256_starts_ret(&hash, 0) == 0;
    std::vector<unsigned char> buffer(1 << 20);
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            ok = false;
            break;
        }
        // A successful read of zero bytes is the end of the file, so an empty file still gets a
        // digest.
        if (got == 0) break;
        ok = mbedtls_sha256_update_ret(&hash, buffer.data(), got) == 0;
    }
    CloseHandle(file);
    std::wstring out;
    unsigned char digest[32];
    if (ok && mbedtls_sha256_finish_ret(&hash, digest) == 0) {
        static const wchar_t kHex[] = L"0123456789abcdef";
        for (int i = 0; i < 32; ++i) {
            out += kHex[digest[i] >> 4];
            out += kHex[digest[i] & 15];
        }
    }
    mbedtls_sha256_free(&hash);
    return out;
}

bool SameSha256(const std::wstring& expected, const std::wstring& actual) {
    std::wstring folded;
    for (wchar_t c : expected)
        if (!std::iswspace(c)) folded += static_cast<wchar_t>(std::towlower(c));
    // The length test keeps an empty expected text from matching the empty result of a failed
    // FileSha256.
    return folded.size() == 64 && folded == actual;
}

}  // namespace panel
