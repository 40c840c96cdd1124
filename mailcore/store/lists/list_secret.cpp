/*
 * Provides the keyed hashes by which the list code recognises values it issued itself, and the
 * comparison for them. The key is the first line of a file in the base directory; it is read at
 * first use, generated when there is no file, and then kept in memory under a lock. A hash is an
 * HMAC-SHA-256 over a purpose and a text, cut to the digits wanted. Without a usable key the hash
 * is empty, and the comparison refuses empty values, so a missing key never leads to a match.
 */
#include "mailcore/store/lists/list_secret.h"

#include <windows.h>

#include <mbedtls/md.h>

#include <cctype>
#include <cstdio>
#include <mutex>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/private_file_access.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/random/secure_random.h"

namespace {

// Counted in characters of the key line as written.
constexpr size_t kMinimumKey = 16;
constexpr size_t kGeneratedBytes = 32;

// Takes the first line only, less trailing line ends and blanks. A key under 16 characters is
// treated like none at all.
std::string read_key(const char* path) {
    FILE* file = counted_fopen(path, "rb");
    if (!file) return "";
    char line[512] = "";
    bool read = std::fgets(line, sizeof line, file) != nullptr;
    counted_fclose(file);
    if (!read) return "";
    std::string key = line;
    while (!key.empty() && (key.back() == '\r' || key.back() == '\n' || key.back() == ' ')) key.pop_back();
    return key.size() >= kMinimumKey ? key : "";
}

// A new key in a file that only the core and the administrators can read.
// Created exclusively: two threads (or two cores) racing keep one key.
std::string generate_key(const char* path) {
    unsigned char bytes[kGeneratedBytes];
    if (!secure_random_bytes(bytes, sizeof bytes)) return "";
    std::string key;
    for (unsigned char b : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        key += hex;
    }
    // The descriptor only points to the access list, so the list may be freed no earlier than
    // after CreateFileA. SE_DACL_PROTECTED keeps the directory's inheritable entries from being
    // added to it.
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
    SECURITY_DESCRIPTOR descriptor;
    PACL acl = build_private_file_acl();
    if (acl && InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
        SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        security.lpSecurityDescriptor = &descriptor;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (acl) LocalFree(acl);
    // CREATE_NEW fails when another thread or process was quicker; its key is then read instead of
    // being overwritten.
    if (file == INVALID_HANDLE_VALUE) return read_key(path);
    std::string text = key + "\r\n";
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    // A partly written file must not stay, or its shortened line could be taken for the key later.
    if (!ok || written != text.size()) {
        DeleteFileA(path);
        return "";
    }
    return key;
}

// The key of the current base directory, read once per directory.
std::string current_key() {
    static std::mutex guard;
    static std::string cached_path, cached_key;
    char path[MAX_PATH];
    if (!base_dir_path(path, sizeof path, kListKeyFile)) return "";
    std::lock_guard<std::mutex> lock(guard);
    // An empty key is not taken from the cache, so a failed attempt is repeated at the next call.
    // A key once found stays in use until the base directory changes, even if the file is edited.
    if (cached_path == path && !cached_key.empty()) return cached_key;
    std::string key = read_key(path);
    if (key.empty() && path_kind(path) == 0) key = generate_key(path);
    cached_path = path;
    cached_key = key;
    return key;
}

}  // namespace

std::string list_keyed_hash(std::string_view purpose, std::string_view text, size_t hex_digits) {
    std::string key = current_key();
    if (key.empty()) return "";
    std::string message(purpose);
    // The NUL marks where the purpose ends: "ab" with "c" and "a" with "bc" would otherwise hash
    // alike.
    message += '\0';
    message.append(text);
    unsigned char digest[32];
    const mbedtls_md_info_t* sha256 = mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
    // The key goes in as the characters of its line, not decoded from hex, so a line typed by hand
    // serves as well as a generated one.
    if (!sha256 || mbedtls_md_hmac(sha256, reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                                   reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                   digest) != 0)
        return "";
    std::string hex;
    for (unsigned char b : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    // Asking for more than the 64 digits there are gives all 64.
    return hex.substr(0, hex_digits < hex.size() ? hex_digits : hex.size());
}

bool list_hashes_equal(std::string_view a, std::string_view b) {
    // Two empty values must not count as equal: empty is what a failed hash and an absent approval
    // line both look like.
    if (a.empty() || b.empty() || a.size() != b.size()) return false;
    unsigned difference = 0;
    // Differences are gathered over the whole length without an early exit, so the time taken does
    // not tell where the first one lies. Case is ignored, so "AB" equals "ab".
    for (size_t i = 0; i < a.size(); i++)
        difference |= static_cast<unsigned>(std::tolower(static_cast<unsigned char>(a[i])) ^
                                            std::tolower(static_cast<unsigned char>(b[i])));
    return difference == 0;
}
