/*
 * Runs the DAEMON and CONFIGURE entries of daemon DLLs for jobs, "daemon:" targets and the
 * configuration menu. The callers here walk the list from daemon_list(), find the entry by name,
 * build a services table and go through call_daemon_guarded, so a fault comes back as false and is
 * turned into a result code. number_daemon_menu_entries has to run before configure_daemon, which
 * finds its record by the command number stored there.
 */
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/daemons/daemon_internal.h"
#include "mailcore/engine/daemons/daemons.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/services/services_table.h"
#include "common/text/case_fold.h"

namespace {

constexpr int kDaemonTextPart = 128;  // DLL name and parameter: 127 characters each
constexpr int kFaultVerdict = 2;      // a global daemon that faulted defers the job

daemon_record* record_of(list_node* node) {
    return static_cast<daemon_record*>(dlist_element(daemon_list(), node));
}

daemon_job_entry job_entry_of(HMODULE dll) {
    return reinterpret_cast<daemon_job_entry>(reinterpret_cast<void*>(find_daemon_entry(dll, "daemon")));
}

// The record a "daemon:" target names: not configure-only, same DLL.
daemon_record* listed_daemon(const char* full_path) {
    for (list_node* n = daemon_list()->first; n; n = n->next) {
        daemon_record* record = record_of(n);
        if (!(record->flags & DAEMON_CONFIGURE_ONLY) && compare_text_nocase(record->dll_path, full_path) == 0)
            return record;
    }
    return nullptr;
}

// A DLL that DAEMON.INI does not list is run only from inside the base
// directory: a target must not make the core load code from anywhere else.
bool inside_base_directory(const char* full_path) {
    char base[MAX_PATH];
    DWORD length = GetFullPathNameA(base_directory(), sizeof base, base, nullptr);
    // A length below sizeof base - 1 leaves room for the backslash and the NUL added below; a
    // larger one also means that the path did not fit.
    if (length == 0 || length >= sizeof base - 1) return false;
    // The closing backslash makes the prefix end at a directory boundary: without it C:\MAIL would
    // also match C:\MAILOLD\X.DLL.
    if (base[length - 1] != '\\') {
        base[length++] = '\\';
        base[length] = '\0';
    }
    return compare_text_nocase_n(full_path, base, static_cast<int>(length)) == 0;
}

}  // namespace

int run_global_daemons(job_record* job) {
    // Taken before the pass because rewinding and the daemons move the files; a negative position
    // is not restored at the end.
    int32_t control_position = get_job_file_position(job, 1);
    int32_t data_position = get_job_file_position(job, 2);
    services_table table;
    bool built = false;
    int highest = 0;
    for (list_node* n = daemon_list()->first; n; n = n->next) {
        daemon_record* record = record_of(n);
        if (!(record->flags & DAEMON_GLOBAL) || !record->instance) continue;
        daemon_job_entry entry = job_entry_of(record->instance);
        if (!entry) continue;
        // Built for the first daemon that has the entry and shared by the rest, so a job without
        // such a daemon costs no table.
        if (!built) {
            build_services_table(&table);
            built = true;
        }
        // Done again for each daemon, since the one before may have read on in the files.
        rewind_job(job, 3);
        int16_t result = 0;
        if (!call_daemon_guarded(record->name, "DAEMON",
                                 [&] { result = entry(job, &table, "[Global]", record->parameter); })) {
            result = kFaultVerdict;
        }
        // Starting from 0, results of 1, 2 and 0 give 2: a later daemon cannot lower the verdict
        // of an earlier one.
        highest = std::max(highest, static_cast<int>(result));
    }
    if (control_position >= 0) seek_job_file(job, control_position, 1);
    if (data_position >= 0) seek_job_file(job, data_position, 2);
    return highest;
}

int run_address_daemon(job_record* job, const char* daemon_text, const char* address) {
    char name[kDaemonTextPart], parameter[kDaemonTextPart] = "";
    const char* semicolon = std::strchr(daemon_text, ';');
    int name_length = semicolon ? static_cast<int>(semicolon - daemon_text) : static_cast<int>(std::strlen(daemon_text));
    // "X.DLL;abc" gives the name "X.DLL" and the parameter "abc". The precision stops the copy at
    // the semicolon or at 127 characters.
    std::snprintf(name, sizeof name, "%.*s", std::min(name_length, kDaemonTextPart - 1), daemon_text);
    if (semicolon) std::snprintf(parameter, sizeof parameter, "%s", semicolon + 1);

    char full_path[sizeof(daemon_record::dll_path)];
    if (!name[0] || !daemon_dll_full_path(name, full_path, sizeof full_path)) return 0;
    daemon_record* record = listed_daemon(full_path);
    // Checked before anything is loaded. A listed DLL may lie anywhere, because DAEMON.INI names
    // it.
    if (!record && !inside_base_directory(full_path)) {
        write_system_message_fmt(kDaemonSource, MSG_SIGNIFICANT,
                                 "Core: Daemon '%.127s' refused: not listed in DAEMON.INI and outside the base "
                                 "directory.",
                                 name);
        return 0;
    }
    // A parameter in the target wins; the one from DAEMON.INI only fills in for an empty one.
    if (record && !parameter[0]) std::snprintf(parameter, sizeof parameter, "%s", record->parameter);

    HMODULE dll = record ? record->instance : nullptr;
    HMODULE loaded_here = nullptr;
    if (!dll) {
        // A listed daemon without an instance is tried again here, for this call only. An unlisted
        // one is loaded only if its file exists.
        if (record || GetFileAttributesA(full_path) != INVALID_FILE_ATTRIBUTES) loaded_here = load_daemon_dll(full_path);
        dll = loaded_here;
    }
    if (!dll) return 0;
    daemon_job_entry entry = job_entry_of(dll);
    if (!entry) {
        if (loaded_here) FreeLibrary(loaded_here);
        return 0;
    }
    services_table table;
    build_services_table(&table);
    int16_t result = 0;
    bool returned = call_daemon_guarded(record ? record->name : name, "DAEMON",
                                        [&] { result = entry(job, &table, address, parameter); });
    // Only after the call, since entry points into the DLL. A listed instance leaves loaded_here
    // null and stays loaded.
    if (loaded_here) FreeLibrary(loaded_here);
    if (!returned) return -2;
    // Only a result of 2 asks for another try; other results, 0 included, count as done.
    return result == 2 ? -2 : 1;
}

int number_daemon_menu_entries(uint32_t first_command) {
    int count = 0;
    for (list_node* n = daemon_list()->first; n; n = n->next) {
        daemon_record* record = record_of(n);
        // With first_command 500 and three such records the commands are 500, 501 and 502; records
        // without a menu entry use up no number.
        if (record->flags & DAEMON_HAS_MENU_ENTRY) record->menu_command = first_command + count++;
    }
    return count;
}

int configure_daemon(uint32_t menu_command) {
    daemon_record* record = nullptr;
    for (list_node* n = daemon_list()->first; n && !record; n = n->next) {
        daemon_record* candidate = record_of(n);
        if ((candidate->flags & DAEMON_HAS_MENU_ENTRY) && candidate->menu_command == menu_command) record = candidate;
    }
    if (!record) return 0;
    // The instance comes from one of three places: the record itself, a load for this call only
    // (configure-only), or another record with the same DLL path.
    HMODULE dll = record->instance, loaded_here = nullptr;
    if (record->flags & DAEMON_CONFIGURE_ONLY) {
        dll = loaded_here = load_daemon_dll(record->dll_path);
    } else if (record->flags & DAEMON_CONFIG_OF_OTHER) {
        // The configuration entry of a DLL loaded under another name
        // configures that loaded instance.
        for (list_node* n = daemon_list()->first; n && !dll; n = n->next) {
            daemon_record* other = record_of(n);
            if (other->instance && compare_text_nocase(other->dll_path, record->dll_path) == 0) dll = other->instance;
        }
    }
    if (!dll) return 0;
    auto configure = reinterpret_cast<daemon_configure_entry>(
        reinterpret_cast<void*>(find_daemon_entry(dll, "configure")));
    bool called = false;
    if (configure) {
        services_table table;
        build_services_table(&table);
        // Stays false when the DLL has no such entry or the call faults, and the function then
        // returns 0.
        called = call_daemon_guarded(record->name, "CONFIGURE",
                                     [&] { configure(&table, record, record->config_parameter); });
    }
    if (loaded_here) FreeLibrary(loaded_here);
    return called ? 1 : 0;
}
