#include "mailcore/engine/startup/console_lock.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/crypto/rotor.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/startup/registry_record.h"

const char DEFAULT_CONSOLE_LOCK_CONSTANT[] = "Kv7#qZ2m";

namespace {

constexpr size_t CONSTANT_LENGTH = 8;
char g_password[256];

void strip_line_end(char* line) {
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
}

}  // namespace

void console_lock_constant(char* out, size_t size) {
    std::snprintf(out, size, "%s", DEFAULT_CONSOLE_LOCK_CONSTANT);
    char value[64];
    LONG length = sizeof value;
    char subkey[64];
    std::snprintf(subkey, sizeof subkey, "%s\\ConsoleLockConstant", CORE_REGISTRY_KEY);
    if (RegQueryValueA(HKEY_CURRENT_USER, subkey, value, &length) == ERROR_SUCCESS && value[0]) {
        std::snprintf(out, size, "%.8s", value);
    }
}

void console_lock_key_text(unsigned long number, const char* constant, char* out) {
    std::snprintf(out, 9, "%08lX", number & 0xFFFFFFFFul);
    unsigned char first = static_cast<unsigned char>(out[0]);
    for (size_t i = 0; i < CONSTANT_LENGTH && constant[i]; ++i) {
        first ^= static_cast<unsigned char>(constant[i]);
        if (first > 128) first -= 128;
        if (first < ' ') first += 32;
    }
    out[0] = static_cast<char>(first);
}

void scramble_console_password(unsigned long number, const char* constant, char* text) {
    char key[9];
    console_lock_key_text(number, constant, key);
    rotor_set_key(key);
    rotor_crypt_text(text);
}

int load_console_lock() {
    g_password[0] = '\0';
    char path[MAX_PATH];
    if (!program_dir_path(path, sizeof path, "Q32PASS.DAT")) return 1;
    FILE* file = std::fopen(path, "r");
    if (!file) return 1;
    char number_line[128];
    char password[sizeof g_password];
    bool complete = std::fgets(number_line, sizeof number_line, file) &&
                    std::fgets(password, sizeof password, file);
    std::fclose(file);
    if (!complete) return 0;
    strip_line_end(password);
    char constant[CONSTANT_LENGTH + 1];
    console_lock_constant(constant, sizeof constant);
    scramble_console_password(std::strtoul(number_line, nullptr, 10), constant, password);
    std::snprintf(g_password, sizeof g_password, "%s", password);
    return 1;
}

const char* console_lock_password() { return g_password; }
