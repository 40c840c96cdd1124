#include "mailcore/engine/config/config_loader.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/config/config_alloc_ids.h"
#include "mailcore/engine/config/config_hooks.h"
#include "mailcore/engine/config/config_keywords.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/config/policy_task_file.h"
#include "mailcore/engine/console/core_console.h"
#include "mailcore/engine/paths/core_paths.h"
#include "common/text/ini_lines.h"
#include "common/text/text_lines.h"

namespace {

constexpr const char* kFatal = "\nFatal error: ";

// One line of at most 179 characters; the rest of a longer line is dropped
// rather than read as a line of its own.
bool read_config_line(FILE* stream, char* line) {
    if (!fgets(line, kIniLineLength, stream)) return false;
    if (!strchr(line, '\n') && !feof(stream)) {
        int c;
        while ((c = fgetc(stream)) != EOF && c != '\n') {
        }
    }
    return true;
}

// "DAEMON:" dll ":" domain: the key holds a colon, so the line is split at
// its last colon instead of its first.
bool split_daemon_domain(const char* line, char* key, char* domain) {
    char work[kIniLineLength];
    lstrcpynA(work, line, sizeof work);
    if (char* comment = strchr(work, '#')) *comment = '\0';
    trim_right(work);
    char* start = skip_blanks(work);
    char* colon = strrchr(start, ':');
    if (!colon || colon < start + 7) return false;  // only the colon of "DAEMON:" itself
    *colon = '\0';
    trim_right(start);
    strcpy(key, start);
    strcpy(domain, skip_blanks(colon + 1));
    return true;
}

// Hands every "key: value" line up to the next section to the keyword
// handler. false when the section is not in the file.
bool read_section(FILE* ini, const char* name) {
    if (!seek_ini_section(ini, name)) return false;
    config_section section = find_config_section(name);
    char line[kIniLineLength], key[kIniLineLength], value[kIniLineLength];
    while (read_config_line(ini, line) && line[0] != '[') {
        bool split = section == SECTION_DOMAINS && _strnicmp(skip_blanks(line), "DAEMON:", 7) == 0
                         ? split_daemon_domain(line, key, value)
                         : split_ini_line(line, key, value, ':') != 0;
        if (!split) continue;
        if (apply_ini_keyword(name, key, value) == 0 && section == SECTION_TOLVANE) {
            core_console_print("Warning: unknown keyword '%s' in TOLVANE.INI.\n", key);
        }
    }
    return true;
}

}  // namespace

int load_core_config() {
    reset_core_config();
    core_config& config = current_core_config();
    const core_config_hooks& hooks = current_core_config_hooks();

    char path[MAX_PATH];
    FILE* ini = base_dir_path(path, sizeof path, "TOLVANE.INI") ? fopen(path, "r") : nullptr;
    if (!ini) {
        core_console_print("%sunable to open TOLVANE.INI\n", kFatal);
        return 0;
    }
    if (!read_section(ini, "GENERAL")) {
        core_console_print("\nFatal error: no GENERAL section in TOLVANE.INI.\n");
        fclose(ini);
        return 0;
    }
    read_section(ini, "Tolvane");
    read_section(ini, "GROUPS");
    if (!read_section(ini, "DOMAINS")) {
        core_console_print("%sno domains found in TOLVANE.INI.\n", kFatal);
        fclose(ini);
        return 0;
    }
    read_section(ini, "REWRITE");
    read_section(ini, "STATISTICS");

    if (hooks.mailbox_cache_setting) hooks.mailbox_cache_setting(config.lingering, &config.linger_timeout);
    if (hooks.read_robot_settings) hooks.read_robot_settings(ini);
    if (hooks.load_daemons) hooks.load_daemons();

    if (base_dir_path(path, sizeof path, "TASKS.TOL")) read_policy_task_file(path, &config.policy_tasks);
    if (config.noticeboards && !config.nb_name) config.nb_name = tracked_strdup("NB", kConfigTextAlloc);

    fclose(ini);
    if (hooks.load_directory_module) hooks.load_directory_module();
    return 1;
}
