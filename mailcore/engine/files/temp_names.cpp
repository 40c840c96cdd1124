/*
 * Chooses the temporary directory and draws random names in it. make_temp_file_name runs the whole
 * chain: directory, random name, joined path, test for an existing file. The scratch directory is
 * the state callers share, and it is read and written under its lock. A unique name is tested but
 * not reserved, so creating the file remains the caller's step.
 */
#include "mailcore/engine/files/temp_names.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/random/core_random.h"

namespace {
std::mutex g_scratch_lock;
std::string g_scratch;
std::once_flag g_seeded;

const char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
}  // namespace

void set_scratch_directory(const char* directory) {
    std::lock_guard<std::mutex> guard(g_scratch_lock);
    g_scratch = directory ? directory : "";
}

char* get_scratch_directory(char* out, size_t size) {
    if (!out || size == 0) return out;
    std::lock_guard<std::mutex> guard(g_scratch_lock);
    snprintf(out, size, "%s", g_scratch.c_str());
    return out;
}

char* get_temp_directory(char* out, size_t size) {
    if (!out || size == 0) return out;
    std::string directory;
    {
        std::lock_guard<std::mutex> guard(g_scratch_lock);
        directory = g_scratch;
    }
    if (directory.empty()) {
        for (const char* name : {"TEMP", "TMP", "BTMP"}) {
            const char* value = getenv(name);
            // The first variable that is set ends the search, even when it holds only blanks; the
            // directory is then empty.
            if (value) {
                while (*value == ' ') ++value;
                directory = value;
                break;
            }
        }
    }
    // "C:\TEMP\" becomes "C:\TEMP", but "C:\" stays, since "C:" alone means the current directory
    // of that drive.
    if (directory.size() > 3 && (directory.back() == '\\' || directory.back() == '/')) directory.pop_back();
    if (directory.size() >= size) directory.clear();  // a cut directory would be another one
    memcpy(out, directory.c_str(), directory.size() + 1);
    return out;
}

char* make_random_file_name(char* out, size_t size, const char* prefix, const char* extension) {
    if (!out || size == 0) return out;
    std::call_once(g_seeded, [] { seed_random_from_clock(); });
    std::string name = prefix ? std::string(prefix).substr(0, 255) : std::string();
    // A prefix of three characters such as "CPY" leaves five random ones, 36^5 or about 60 million
    // names.
    for (size_t i = name.size(); i < 8; ++i) name += kNameCharacters[random_below(36)];
    if (extension && *extension) {
        if (*extension != '.') name += '.';
        name += extension;
    }
    snprintf(out, size, "%s", name.c_str());
    return out;
}

int make_unique_file_name(char* out, size_t size, const char* directory, const char* prefix,
                          const char* extension) {
    for (int attempt = 0; attempt < 30; ++attempt) {
        char name[128];
        make_random_file_name(name, sizeof name, prefix, extension);
        if (!join_path(out, size, directory ? directory : "", name)) return 0;
        // Any file of that name counts, hidden ones included.
        if (GetFileAttributesA(out) == INVALID_FILE_ATTRIBUTES) return 1;
    }
    return 0;
}

int make_temp_file_name(char* out, size_t size) {
    char directory[MAX_PATH];
    get_temp_directory(directory, sizeof directory);
    return make_unique_file_name(out, size, directory, nullptr, ".TMP");
}

char* make_random_hex_name(char* out, size_t size) {
    if (!out || size == 0) return out;
    // random_below(32000) gives at most 31999, hex 7CFF, so the first part is always four digits.
    // The tick part adds one to four, which makes eight characters and the terminator at most.
    snprintf(out, size, "%04X%X", random_below(32000), static_cast<unsigned>(GetTickCount() & 0xFFFF));
    return out;
}
