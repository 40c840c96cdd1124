// Stand-in for the configuration unit until it joins the engine: checks the
// parts of TOLVANE.INI without which the core cannot run ([General] and
// [Domains]) and hands the queue directory and retry settings to the queue.
// Delete this file when load_core_config and save_main_ini arrive.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/startup/core_config_calls.h"
#include "mailcore/engine/startup/startup_report.h"

namespace {

void trim(char* text) {
    char* start = text;
    while (*start == ' ' || *start == '\t') ++start;
    std::memmove(text, start, std::strlen(start) + 1);
    size_t length = std::strlen(text);
    while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1]))) text[--length] = '\0';
}

}  // namespace

int load_core_config() {
    char path[MAX_PATH];
    FILE* file = base_dir_path(path, sizeof path, "TOLVANE.INI") ? std::fopen(path, "r") : nullptr;
    if (!file) {
        report_failure("Fatal error: unable to open TOLVANE.INI (%s)", path);
        return 0;
    }
    bool general = false, domains = false, in_general = false, in_tolvane = false;
    char queue[MAX_PATH] = "";
    int retry_minutes = 30, retries = 16, retry_mode = 0;
    char line[180];
    while (std::fgets(line, sizeof line, file)) {
        if (line[0] == '[') {
            in_general = _strnicmp(line, "[General]", 9) == 0;
            in_tolvane = _strnicmp(line, "[Tolvane]", 9) == 0;
            general = general || in_general;
            domains = domains || _strnicmp(line, "[Domains]", 9) == 0;
            continue;
        }
        char* hash = std::strchr(line, '#');
        if (hash) *hash = '\0';
        char* colon = std::strchr(line, ':');
        if (!colon || !(in_general || in_tolvane)) continue;
        *colon = '\0';
        char* value = colon + 1;
        trim(line);
        trim(value);
        size_t length = std::strlen(value);
        if (length >= 2 && value[0] == '"' && value[length - 1] == '"') {
            value[length - 1] = '\0';
            ++value;
        }
        if (in_general && _stricmp(line, "MAILQUEUE") == 0) std::snprintf(queue, sizeof queue, "%s", value);
        if (in_tolvane && _stricmp(line, "RETRYPERIOD") == 0) retry_minutes = std::atoi(value);
        if (in_tolvane && _stricmp(line, "MAXRETRIES") == 0) retries = std::atoi(value);
        if (in_tolvane && _stricmp(line, "RETRY_MODE") == 0) retry_mode = std::atoi(value);
    }
    std::fclose(file);
    if (!general) {
        report_failure("Fatal error: no GENERAL section in TOLVANE.INI.");
        return 0;
    }
    if (!domains) {
        report_failure("Fatal error: no domains found in TOLVANE.INI.");
        return 0;
    }
    CharUpperA(queue);
    queue_configure(queue, retry_minutes * 60, retries, retry_mode);
    return 1;
}

int save_main_ini() { return 0; }
