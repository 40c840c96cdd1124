/*
 * Loads the protocol-module DLLs named in the Protocols section of TOLVANE.INI and keeps their
 * records in a single list. A record is appended first; load_protocol_module then loads the DLL
 * and runs its init entry, and the record is removed again if that fails. Calls that go through
 * call_module_guarded turn a fault in a module into a log line. Shutdown walks the list once,
 * closing a module's window and calling its shutdown entry before the DLL is unloaded, and then
 * clears the list.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/daemons/daemon_guard.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/modules/module_internal.h"
#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/services/services_table.h"
#include "common/text/case_fold.h"
#include "common/text/ini_lines.h"

namespace {

constexpr alloc_id ALLOC_MODULE_RECORD = 12310;

list_header& records() {
    static list_header list = [] {
        list_header l{};
        // Each record gets a block of its own, apart from its node, so its address stays the same
        // while other records come and go.
        dlist_init(&l, sizeof(module_record), LIST_COPY_BLOCK, 0);
        return l;
    }();
    return list;
}

// The line cut at "#" and stripped of trailing blanks, tabs and line ends.
void clean_line(char* line) {
    // "POP3.DLL  # mail" becomes "POP3.DLL"; a line that is only a comment becomes empty, and the
    // loader skips it. Leading blanks stay.
    if (char* hash = std::strchr(line, '#')) *hash = '\0';
    size_t length = std::strlen(line);
    while (length && (line[length - 1] == ' ' || line[length - 1] == '\t' || line[length - 1] == '\r' ||
                      line[length - 1] == '\n'))
        line[--length] = '\0';
}

// A bare file name lies in the program directory, not the base directory:
// modules ship with the core.
bool module_path(const char* name, char* out, size_t size) {
    if (std::strpbrk(name, "\\/:")) {
        int written = std::snprintf(out, size, "%s", name);
        // snprintf returns the length it wanted to write, so a path that was cut short is refused,
        // not loaded.
        return written > 0 && static_cast<size_t>(written) < size;
    }
    return program_dir_path(out, size, name) != nullptr;
}

HMODULE load_module_dll(const char* path) {
    // Neither a missing DLL nor one of its dependencies may bring up a
    // dialog on a server.
    UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // For a full path, this flag makes Windows look for the DLL's own dependencies first in the
    // DLL's directory instead of the program's.
    HMODULE dll = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(previous);
    return dll;
}

}  // namespace

list_header* protocol_module_list() { return &records(); }

module_record* module_record_of(list_node* node) {
    return static_cast<module_record*>(dlist_element(&records(), node));
}

module_record* find_protocol_module(const char* name) {
    if (!name) return nullptr;
    for (list_node* n = records().first; n; n = n->next) {
        module_record* record = module_record_of(n);
        // A record without an instance has no loaded DLL and is passed over. Of two modules with
        // the same name the first in the list wins.
        if (record->instance && compare_text_nocase(record->name, name) == 0) return record;
    }
    return nullptr;
}

FARPROC module_entry(const module_record* record, const char* name) {
    return record && record->instance ? GetProcAddress(record->instance, name) : nullptr;
}

bool call_module_guarded(const module_record* record, const char* entry, const std::function<void()>& call) {
    char what[64];
    if (run_guarded(call, what, sizeof what)) return true;
    // The record starts zeroed, so the name can still be empty when init fails; the DLL path then
    // stands in for it.
    write_system_message_fmt(kModuleSource, MSG_URGENT, "Core: Protocol module '%.80s' failed in %s (%s).",
                             record->name[0] ? record->name : record->dll_path, entry, what);
    return false;
}

HMODULE load_protocol_module(const char* dll_name, module_record* record) {
    if (!dll_name || !record || !module_path(dll_name, record->dll_path, sizeof record->dll_path)) return nullptr;
    HMODULE dll = load_module_dll(record->dll_path);
    if (!dll) return nullptr;
    // Set before init runs, because module_entry and find_protocol_module pass over a record
    // without an instance.
    record->instance = dll;
    auto init = reinterpret_cast<module_init_entry>(reinterpret_cast<void*>(GetProcAddress(dll, "_mpmi_init")));
    int16_t accepted = 0;
    if (init) {
        // The table lives only until this block ends, so a module has to copy what it wants to
        // keep, not the pointer.
        services_table table;
        build_services_table(&table);
        if (!call_module_guarded(record, "_mpmi_init",
                                 [&] { accepted = init(base_directory(), &table, record); }))
            accepted = 0;
    }
    // Only an answer of exactly 1 keeps the module; a missing _mpmi_init, a failed call or another
    // answer unloads it.
    if (accepted != 1) {
        FreeLibrary(dll);
        record->instance = nullptr;
        return nullptr;
    }
    create_module_dialog(record);
    return dll;
}

int load_protocol_modules() {
    // Drops the records without calling FreeLibrary, so modules that are still loaded must go
    // through shutdown_protocol_modules first.
    dlist_clear(&records());
    char path[MAX_PATH];
    if (!base_dir_path(path, sizeof path, "TOLVANE.INI")) return 0;
    FILE* ini = std::fopen(path, "r");
    if (!ini) return 0;
    int count = 0;
    if (seek_ini_section(ini, "Protocols")) {
        char line[kIniLineLength];
        while (std::fgets(line, sizeof line, ini) && line[0] != '[') {
            // The rest of a line longer than the limit is not a module name.
            if (!std::strchr(line, '\n') && !std::feof(ini)) {
                int c;
                while ((c = std::fgetc(ini)) != EOF && c != '\n') {
                }
            }
            clean_line(line);
            if (!line[0]) continue;
            // The record is in the list before the module sees it: a module
            // may keep its address for as long as it is loaded.
            module_record zero{};
            list_node* node = dlist_append(&records(), &zero, ALLOC_MODULE_RECORD);
            if (!node) break;
            if (load_protocol_module(line, module_record_of(node))) {
                ++count;
            } else {
                dlist_remove(&records(), node);
            }
        }
    }
    std::fclose(ini);
    return count;
}

void shutdown_protocol_modules() {
    for (list_node* n = records().first; n; n = n->next) {
        module_record* record = module_record_of(n);
        if (!record->instance) continue;
        // Sent, not posted, so the window has handled WM_CLOSE before the code behind it is
        // unloaded below.
        if (record->window && IsWindow(record->window)) SendMessageA(record->window, WM_CLOSE, 0, 0);
        record->window = nullptr;
        record->dialog = nullptr;
        if (auto shutdown = reinterpret_cast<module_shutdown_entry>(
                reinterpret_cast<void*>(GetProcAddress(record->instance, "_mpmi_shutdown"))))
            call_module_guarded(record, "_mpmi_shutdown", [&] { shutdown(0); });
        FreeLibrary(record->instance);
        record->instance = nullptr;
    }
    // Nothing reads the records once the modules are gone; the allocation
    // report of a clean run stays empty.
    dlist_clear(&records());
}

bool protocol_module_loaded(const char* name) { return find_protocol_module(name) != nullptr; }

int protocol_module_count() {
    int count = 0;
    for (list_node* n = records().first; n; n = n->next) ++count;
    return count;
}

// Counts index down from the head, so 0 is the first record; a negative or too large index gives
// null.
const module_record* protocol_module_at(int index) {
    for (list_node* n = records().first; n; n = n->next)
        if (index-- == 0) return module_record_of(n);
    return nullptr;
}
