/*
 * Turns a console password into a salted hash record, checks a password against such a record, and
 * carries the record to and from Q32PASS.DAT. Setting and checking both go through derive, so they
 * agree as long as the password, salt and iteration count are the same. Saving makes a fresh
 * record and writes its text form; loading parses that text into g_startup, whose address
 * startup_console_lock gives out only after a successful load.
 */
#include "mailcore/engine/startup/console_lock.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/files/file_replace.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/random/secure_random.h"

namespace {

// Leads the text form and is compared before anything else is parsed, so a changed tag makes files
// already written unreadable.
const char HASH_TAG[] = "pbkdf2-sha256$";

// Meaningful only while g_have_startup is true.
console_password_hash g_startup;
bool g_have_startup = false;

// PBKDF2 over HMAC-SHA-256. salt must hold 16 bytes and out 32; the lengths are fixed in the call
// below and match the arrays of the record.
int derive(const char* password, const uint8_t* salt, uint32_t iterations, uint8_t* out) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        return 0;
    }
    // An empty password is a valid lock; the provider wants a non-null key.
    static UCHAR empty = 0;
    size_t length = std::strlen(password);
    PUCHAR key = length ? reinterpret_cast<PUCHAR>(const_cast<char*>(password)) : &empty;
    NTSTATUS status = BCryptDeriveKeyPBKDF2(algorithm, key, static_cast<ULONG>(length),
                                            const_cast<PUCHAR>(salt), 16, iterations, out, 32, 0);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return BCRYPT_SUCCESS(status) ? 1 : 0;
}

// Returns -1 for the terminating null too, which is what stops read_hex at the end of a short
// text.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly count bytes of hex digits from text; the next character in *end.
bool read_hex(const char* text, uint8_t* out, size_t count, const char** end) {
    for (size_t i = 0; i < count; ++i) {
        int high = hex_value(text[2 * i]);
        // The second digit is looked at only when the first was valid, so a text ending there is
        // not read past its null. "4f" gives 4 * 16 + 15 = 79.
        int low = high < 0 ? -1 : hex_value(text[2 * i + 1]);
        if (low < 0) return false;
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    *end = text + 2 * count;
    return true;
}

void strip_line_end(char* line) {
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
}

}  // namespace

int hash_console_password(const char* password, console_password_hash* out) {
    // The count travels with the record, so records made under another value of the constant can
    // still be checked.
    out->iterations = CONSOLE_PASSWORD_ITERATIONS;
    if (!secure_random_bytes(out->salt, sizeof out->salt)) return 0;
    return derive(password, out->salt, out->iterations, out->hash);
}

int check_console_password(const char* password, const console_password_hash* record) {
    if (!record || record->iterations == 0) return 0;
    uint8_t hash[32];
    if (!derive(password, record->salt, record->iterations, hash)) return 0;
    // Collects the differing bits of all 32 bytes with no early exit, so the time taken does not
    // tell how many leading bytes matched.
    uint8_t difference = 0;
    for (size_t i = 0; i < sizeof hash; ++i) difference |= static_cast<uint8_t>(hash[i] ^ record->hash[i]);
    SecureZeroMemory(hash, sizeof hash);
    return difference == 0;
}

void format_console_password_hash(const console_password_hash* record, char* out, size_t size) {
    // With 20000 iterations this writes 14 + 5 + 1 = 20 characters; salt, separator and hash bring
    // it to 117. A ten-digit count makes 122, still within the 128 bytes asked for.
    int used = std::snprintf(out, size, "%s%lu$", HASH_TAG, static_cast<unsigned long>(record->iterations));
    for (uint8_t byte : record->salt) {
        // Two digits and the null must fit, otherwise the byte is left out; a small buffer gives a
        // cut text, not an overrun.
        if (used > 0 && static_cast<size_t>(used) + 2 < size) used += std::snprintf(out + used, size - used, "%02x", byte);
    }
    if (used > 0 && static_cast<size_t>(used) + 1 < size) out[used++] = '$', out[used] = '\0';
    for (uint8_t byte : record->hash) {
        if (used > 0 && static_cast<size_t>(used) + 2 < size) used += std::snprintf(out + used, size - used, "%02x", byte);
    }
}

int parse_console_password_hash(const char* text, console_password_hash* out) {
    size_t tag = std::strlen(HASH_TAG);
    if (std::strncmp(text, HASH_TAG, tag) != 0) return 0;
    const char* p = text + tag;
    char* after = nullptr;
    unsigned long iterations = std::strtoul(p, &after, 10);
    // Refuses a missing number, a missing separator and a count outside 1 to 10000000; the upper
    // limit also bounds the time one password check can take.
    if (after == p || *after != '$' || iterations == 0 || iterations > 10000000ul) return 0;
    p = after + 1;
    // Parsed into a local record first, so out is unchanged whenever 0 is returned.
    console_password_hash record;
    record.iterations = static_cast<uint32_t>(iterations);
    if (!read_hex(p, record.salt, sizeof record.salt, &p) || *p != '$') return 0;
    if (!read_hex(p + 1, record.hash, sizeof record.hash, &p)) return 0;
    while (*p == '\r' || *p == '\n') ++p;
    if (*p) return 0;
    *out = record;
    return 1;
}

int save_startup_console_password(const char* password) {
    console_password_hash record;
    if (!hash_console_password(password, &record)) return 0;
    char path[MAX_PATH];
    if (!program_dir_path(path, sizeof path, "Q32PASS.DAT")) return 0;
    file_replacement replacement;
    if (!begin_file_replacement(&replacement, path, "w")) return 0;
    char line[160];
    format_console_password_hash(&record, line, sizeof line);
    std::fprintf(replacement.stream, "%ld\n%s\n", static_cast<long>(std::time(nullptr)), line);
    return commit_file_replacement(&replacement);
}

int load_console_lock() {
    // Cleared first, so that after a failed load, or one without a file, no earlier record stays
    // in force.
    g_have_startup = false;
    char path[MAX_PATH];
    if (!program_dir_path(path, sizeof path, "Q32PASS.DAT")) return 1;
    FILE* file = std::fopen(path, "r");
    if (!file) return 1;
    char number_line[128];
    char hash_line[256];
    // The time line must be present, but its content is not looked at.
    bool complete = std::fgets(number_line, sizeof number_line, file) &&
                    std::fgets(hash_line, sizeof hash_line, file);
    std::fclose(file);
    if (!complete) return 0;
    strip_line_end(hash_line);
    if (!parse_console_password_hash(hash_line, &g_startup)) return 0;
    g_have_startup = true;
    return 1;
}

const console_password_hash* startup_console_lock() { return g_have_startup ? &g_startup : nullptr; }
