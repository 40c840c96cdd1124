/*
 * Compares the format versions stored on disk with the ones this program uses and runs the upgrade
 * steps. read_version_file looks up each key of the file in kSteps, calls that step with the
 * stored number and, when none refuses, has write_version_file record the current versions.
 */
#include "mailcore/store/version_file/version_file.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/paths/core_paths.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"
#include "mailcore/store/lists/list_upgrade.h"

namespace {

constexpr const char* kVersionFileName = "TOLVANE.VIF";

// key is matched without regard to case. upgrade gets the stored version and returns 0 to refuse,
// which ends the reading at once.
struct version_step {
    const char* key;
    uint32_t current;
    int (*upgrade)(uint32_t stored);
};

int accept_any(uint32_t) { return 1; }

const version_step kSteps[] = {
    {"BINARY_VERSION", 0x473, accept_any},  {"LIST_VERSION", 0x100, upgrade_list_files},
    {"STORE_VERSION", 0x100, accept_any},   {"QUILLON_VERSION", 0x100, accept_any},
    {"PROTOCOL_VERSION", 0x101, accept_any},
};

// Runs parallel to kSteps: entry i is the written form of step i's key, so both tables must change
// together and keep the same order.
const char* const kWrittenKeys[] = {"Binary_Version", "List_Version", "Store_Version", "Quillon_Version",
                                    "Protocol_Version"};

std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

}  // namespace

int write_version_file(const char* path) {
    FILE* file = counted_fopen(path, "w");
    if (!file) return 0;
    std::fprintf(file, "# Tolvane/32 Version Information File.\n");
    std::fprintf(file, "# The versions of the data formats of the files in this directory.\n");
    std::fprintf(file, "# This file is not intended to be user-modified.\n\n");
    // Versions are written in hex without a prefix: 0x473 becomes "Binary_Version: 473", which is
    // why reading uses base 16.
    for (size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i)
        std::fprintf(file, "%s: %x\n", kWrittenKeys[i], static_cast<unsigned>(kSteps[i].current));
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    counted_fclose(file);
    return ok;
}

int read_version_file() {
    char path[MAX_PATH];
    base_dir_path(path, sizeof path, kVersionFileName);
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        for (const version_step& step : kSteps)
            if (!step.upgrade(0)) return 0;
        write_version_file(path);
        return 1;
    }
    FILE* file = counted_fopen(path, "r");
    if (!file) return 1;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        strip_line_end(line);
        if (!line[0] || line[0] == '#') continue;
        const char* colon = std::strchr(line, ':');
        if (!colon) continue;
        std::string key = trimmed(std::string(line, static_cast<size_t>(colon - line)));
        for (const version_step& step : kSteps) {
            if (compare_text_nocase(key.c_str(), step.key) != 0) continue;
            // strtoul gives 0 when no number follows the colon, so such a line is upgraded from
            // version 0.
            uint32_t stored = static_cast<uint32_t>(std::strtoul(skip_blanks(colon + 1), nullptr, 16));
            if (!step.upgrade(stored)) {
                counted_fclose(file);
                return 0;
            }
        }
    }
    counted_fclose(file);
    // The reading handle is closed first, because this call opens the same path again and replaces
    // its contents. It runs only after all steps have agreed, so a refused upgrade is tried again
    // at the next start.
    write_version_file(path);
    return 1;
}
