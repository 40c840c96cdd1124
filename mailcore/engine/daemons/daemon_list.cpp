/*
 * Keeps the one list of daemon records, fills it from DAEMON.INI and loads, starts and closes the
 * DLLs. load_daemons empties the list, reads the two daemon sections and then the configuration
 * section, which ties its lines to records already there. A record is in the list before its
 * STARTUP runs and is taken out if that fails. The path, load, look-up and guarded-call helpers
 * also serve the code that calls the daemons for jobs.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/daemons/daemon_guard.h"
#include "mailcore/engine/daemons/daemon_internal.h"
#include "mailcore/engine/daemons/daemons.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/services/services_table.h"
#include "common/text/case_fold.h"
#include "common/text/ini_lines.h"

namespace {

constexpr alloc_id ALLOC_DAEMON_RECORD = 12300;

// Set up on first use, so a caller need not care whether other static objects are already
// initialised.
list_header& records() {
    static list_header list = [] {
        list_header l{};
        dlist_init(&l, sizeof(daemon_record), LIST_COPY_BLOCK, 0);
        return l;
    }();
    return list;
}

daemon_record* record_of(list_node* node) { return static_cast<daemon_record*>(dlist_element(&records(), node)); }

// Cuts text that is too long, terminates the result and takes a null pointer as empty text.
void copy_field(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// name = dll[;parameter]: false for a line that is not one, or whose DLL
// does not exist.
bool parse_line(const char* line, daemon_record* record, char* parameter, size_t parameter_size) {
    char key[kIniLineLength], value[kIniLineLength];
    if (!split_ini_line(line, key, value, '=') || !key[0]) return false;
    // Must come before parameter is filled: read_daemon_section passes a buffer inside this same
    // record, and clearing later would wipe it.
    std::memset(record, 0, sizeof *record);
    char* semicolon = std::strchr(value, ';');
    // Cuts the value at the first semicolon, so "X=A.DLL;p;q" leaves "A.DLL" for the path and
    // "p;q" as the parameter.
    if (semicolon) *semicolon = '\0';
    copy_field(parameter, parameter_size, semicolon ? semicolon + 1 : "");
    char path[sizeof record->dll_path];
    if (!daemon_dll_full_path(value, path, sizeof path) || path_kind(path) != 1) return false;
    copy_field(record->name, sizeof record->name, key);
    copy_field(record->dll_path, sizeof record->dll_path, path);
    return true;
}

// Loads the DLL and offers STARTUP. The record is in the list already (the
// daemon may keep its address); a refusal or a fault removes it again.
void start_daemon(list_node* node, services_table* table, bool* table_built) {
    daemon_record* record = record_of(node);
    record->instance = load_daemon_dll(record->dll_path);
    if (!record->instance) return;  // kept without an instance: never called
    auto startup = reinterpret_cast<daemon_startup_entry>(
        reinterpret_cast<void*>(find_daemon_entry(record->instance, "startup")));
    // STARTUP is optional: a DLL without it stays loaded and listed.
    if (!startup) return;
    if (!*table_built) {
        build_services_table(table);
        *table_built = true;
    }
    int16_t result = 0;
    // STARTUP receives the address of the record's own flags, so a bit it changes there counts in
    // every later test of the record.
    bool returned = call_daemon_guarded(record->name, "STARTUP", [&] {
        result = startup(table, &record->flags, record, record->parameter);
    });
    if (returned && result != 0) return;
    // The instance is read from the record, so the DLL has to be freed before the node is removed.
    FreeLibrary(record->instance);
    dlist_remove(&records(), node);
}

void read_daemon_section(FILE* ini, const char* section, uint32_t flags, services_table* table, bool* built) {
    if (!seek_ini_section(ini, section)) return;
    char line[256];
    // A line starting with '[' opens the next section and ends this one.
    while (std::fgets(line, sizeof line, ini) && line[0] != '[') {
        daemon_record record;
        if (!parse_line(line, &record, record.parameter, sizeof record.parameter)) continue;
        record.flags = flags;
        // The local record is reused for the next line; start_daemon therefore works on the
        // element in the list, whose address the DLL is given.
        list_node* node = dlist_append(&records(), &record, ALLOC_DAEMON_RECORD);
        if (node) start_daemon(node, table, built);
    }
}

void read_config_section(FILE* ini) {
    if (!seek_ini_section(ini, "DAEMON_CONFIG")) return;
    char line[256];
    while (std::fgets(line, sizeof line, ini) && line[0] != '[') {
        daemon_record entry;
        // Kept apart from the entry because it may belong to an existing record, and there only if
        // it is not empty.
        char parameter[sizeof entry.config_parameter];
        if (!parse_line(line, &entry, parameter, sizeof parameter)) continue;
        bool same_dll_seen = false, matched = false;
        // Looks for the same DLL under the same name. The walk also covers records added by
        // earlier lines of this section, so a repeated line updates its record and adds no second
        // one.
        for (list_node* n = records().first; n && !matched; n = n->next) {
            daemon_record* record = record_of(n);
            if (compare_text_nocase(record->dll_path, entry.dll_path) != 0) continue;
            same_dll_seen = true;
            if (compare_text_nocase(record->name, entry.name) != 0) continue;
            if (parameter[0]) copy_field(record->config_parameter, sizeof record->config_parameter, parameter);
            record->flags |= DAEMON_HAS_MENU_ENTRY;
            matched = true;
        }
        if (matched) continue;
        copy_field(entry.config_parameter, sizeof entry.config_parameter, parameter);
        // No record has both this DLL and this name. If the DLL is listed under another name,
        // CONFIGURE goes to the loaded instance; otherwise configure_daemon loads the DLL just for
        // that call.
        entry.flags = DAEMON_HAS_MENU_ENTRY | (same_dll_seen ? DAEMON_CONFIG_OF_OTHER : DAEMON_CONFIGURE_ONLY);
        dlist_append(&records(), &entry, ALLOC_DAEMON_RECORD);
    }
}

}  // namespace

list_header* daemon_list() { return &records(); }

FARPROC find_daemon_entry(HMODULE dll, const char* name) {
    char spelling[32];
    std::snprintf(spelling, sizeof spelling, "_%s", name);
    // Export names are case-sensitive, so for "startup" the tries are "_startup", "startup" and
    // "STARTUP".
    if (FARPROC entry = GetProcAddress(dll, spelling)) return entry;
    if (FARPROC entry = GetProcAddress(dll, name)) return entry;
    std::snprintf(spelling, sizeof spelling, "%s", name);
    CharUpperA(spelling);
    return GetProcAddress(dll, spelling);
}

bool daemon_dll_full_path(const char* name, char* out, int size) {
    char joined[MAX_PATH * 2];
    // Only a bare file name is joined to the base directory; a name with a slash, backslash or
    // colon goes to GetFullPathNameA as it stands.
    bool relative = !std::strpbrk(name, "\\/:");
    if (relative) {
        if (!base_dir_path(joined, sizeof joined, name)) return false;
    } else {
        copy_field(joined, sizeof joined, name);
    }
    DWORD length = GetFullPathNameA(joined, static_cast<DWORD>(size), out, nullptr);
    // GetFullPathNameA returns 0 on failure and the size it needs when the buffer is too small.
    // With size 128 a path of 127 characters passes, while one of 128 reports 129 and is refused.
    return length > 0 && length < static_cast<DWORD>(size);
}

HMODULE load_daemon_dll(const char* full_path) {
    // No search: the path is complete, and neither a missing DLL nor one of
    // its dependencies may bring up a dialog on a server.
    UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The flag makes Windows look for the DLL's dependencies in the DLL's own directory first, not
    // the program's; it calls for a complete path.
    HMODULE dll = LoadLibraryExA(full_path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // The error mode belongs to the whole process, so it is put back at once.
    SetErrorMode(previous);
    return dll;
}

bool call_daemon_guarded(const char* daemon, const char* entry, const std::function<void()>& call) {
    char what[64];
    // The fault is logged here, so callers only have to act on the result.
    if (run_guarded(call, what, sizeof what)) return true;
    write_system_message_fmt(kDaemonSource, MSG_URGENT, "Core: Daemon '%.80s' failed in %s (%s).", daemon, entry,
                             what);
    return false;
}

void load_daemons() {
    // Makes a second call a reload: the old daemons get their CLOSEDOWN and the list starts empty.
    close_daemons();
    char path[MAX_PATH];
    if (!base_dir_path(path, sizeof path, "DAEMON.INI") || path_kind(path) != 1) return;
    FILE* ini = std::fopen(path, "r");
    if (!ini) return;
    services_table table;
    bool built = false;
    read_daemon_section(ini, "DAEMONS", 0, &table, &built);
    read_daemon_section(ini, "GLOBAL DAEMONS", DAEMON_GLOBAL, &table, &built);
    // Has to come last, as it matches against the records of the other two sections. Daemons that
    // refused STARTUP are gone by now, so they do not count as listed.
    read_config_section(ini);
    std::fclose(ini);
}

void close_daemons() {
    services_table table;
    bool built = false;
    // Nodes stay in place during the walk, since the loop still needs n->prev; dlist_clear removes
    // them afterwards.
    for (list_node* n = records().last; n; n = n->prev) {
        daemon_record* record = record_of(n);
        // Such a record has no instance of its own; the record that loaded the DLL closes it.
        if (record->flags & DAEMON_CONFIG_OF_OTHER) continue;
        if ((record->flags & DAEMON_CONFIGURE_ONLY) && !(record->flags & DAEMON_GLOBAL)) continue;
        if (!record->instance) continue;
        auto closedown = reinterpret_cast<daemon_closedown_entry>(
            reinterpret_cast<void*>(find_daemon_entry(record->instance, "closedown")));
        if (closedown) {
            if (!built) {
                build_services_table(&table);
                built = true;
            }
            call_daemon_guarded(record->name, "CLOSEDOWN",
                                [&] { closedown(&table, 0, record, record->parameter); });
        }
        // Also done when CLOSEDOWN faulted or does not exist.
        FreeLibrary(record->instance);
        record->instance = nullptr;
    }
    dlist_clear(&records());
}

daemon_command_entry find_daemon_command_entry(const char* name) {
    if (!name) return nullptr;
    for (list_node* n = records().first; n; n = n->next) {
        daemon_record* record = record_of(n);
        if (record->flags & DAEMON_CONFIGURE_ONLY) continue;
        const char* file = record->dll_path;
        // Leaves file just after the last separator, so C:\MAIL\X.DLL answers both to its full
        // path and to "x.dll".
        for (const char* p = record->dll_path; *p; ++p)
            if (*p == '\\' || *p == '/' || *p == ':') file = p + 1;
        if (compare_text_nocase(record->dll_path, name) != 0 && compare_text_nocase(file, name) != 0) continue;
        // The first record that answers to the name decides, with or without
        // the entry.
        if (!record->instance) return nullptr;
        return reinterpret_cast<daemon_command_entry>(
            reinterpret_cast<void*>(find_daemon_entry(record->instance, "command")));
    }
    return nullptr;
}

int daemon_count() { return records().count; }

const daemon_record* daemon_at(int index) {
    // dlist_at counts from 1, while index counts from 0.
    list_node* node = dlist_at(&records(), index + 1);
    return node ? record_of(node) : nullptr;
}
