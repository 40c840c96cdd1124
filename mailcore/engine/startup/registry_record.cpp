/*
 * Writes the core's start-up record to the registry, the same four items under two roots.
 * write_registry_record builds the command line once and hands it to write_record_under for each
 * root, which opens or creates the key and sets the items through set_default_value. Success is
 * gathered along the way, so one failed item or root turns the result to 0 without stopping the
 * rest.
 */
#include "mailcore/engine/startup/registry_record.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/paths/core_paths.h"

const char CORE_REGISTRY_KEY[] = "Software\\Tolvane32";

namespace {

// RegSetValueA creates the subkey when it is missing, so the items need no keys made beforehand.
bool set_default_value(HKEY key, const char* subkey, const char* value) {
    return RegSetValueA(key, subkey, REG_SZ, value, static_cast<DWORD>(std::strlen(value))) ==
           ERROR_SUCCESS;
}

bool write_record_under(HKEY root, const char* command, const char* queue_directory) {
    HKEY key;
    if (RegOpenKeyExA(root, CORE_REGISTRY_KEY, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS &&
        RegCreateKeyExA(root, CORE_REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    char version[8];
    std::snprintf(version, sizeof version, "%04X", CORE_VERSION);
    bool ok = set_default_value(key, "Version", version);
    // The call stands left of && so that it runs even after an earlier failure; with ok first, a
    // failed Version would skip BaseDir.
    ok = set_default_value(key, "BaseDir", program_directory()) && ok;
    ok = set_default_value(key, "Command", command) && ok;
    ok = set_default_value(key, "Queue", queue_directory ? queue_directory : "") && ok;
    RegCloseKey(key);
    return ok;
}

}  // namespace

int write_registry_record(const char* command_tail, const char* queue_directory) {
    char program[MAX_PATH];
    if (!program_dir_path(program, sizeof program, "TOLVANE.EXE")) return 0;
    char command[MAX_PATH + 1024];
    if (command_tail && *command_tail) {
        std::snprintf(command, sizeof command, "%s %s", program, command_tail);
    } else {
        std::snprintf(command, sizeof command, "%s", program);
    }
    bool ok = write_record_under(HKEY_CURRENT_USER, command, queue_directory);
    ok = write_record_under(HKEY_CLASSES_ROOT, command, queue_directory) && ok;
    return ok ? 1 : 0;
}
