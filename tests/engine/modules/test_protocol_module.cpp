// A protocol module for the tests, built against the loaded-code header only.
// The tests copy it under several file names; its behaviour follows the file
// name (without extension), which is also the name it gives itself:
//   REFUSE...   _mpmi_init answers 2
//   OWNWIN...   sets flag 0x40 (makes its own window)
//   FOLD...     _mpmi_state answers 0x10001
//   PRINTER...  its configuration asks the core for a printer (slot 97)
// Every call is written as one line into MODULES.LOG in the base directory
// _mpmi_init was given. Command 77 asks the core, through its own copy of the
// services table, for a frame window (core command 8) and for its own state
// (slot 12), and writes the answers.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sdk/tolvane_module.h"

namespace {

char module_name[12] = "?";
std::string log_path;
services_table services;
int32_t state_word = 2;

void log_line(const std::string& line) {
    if (FILE* f = std::fopen(log_path.c_str(), "ab")) {
        std::fprintf(f, "%s %s\n", module_name, line.c_str());
        std::fclose(f);
    }
}

bool named(const char* prefix) { return std::strncmp(module_name, prefix, std::strlen(prefix)) == 0; }

HMODULE own_module() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&own_module), &self);
    return self;
}

bool all_zero(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i]) return false;
    return true;
}

}  // namespace

extern "C" {

int16_t SERVICE_CALL module_init(const char* base, const services_table* table, module_record* record) {
    char path[MAX_PATH];
    GetModuleFileNameA(own_module(), path, sizeof path);
    const char* file = std::strrchr(path, '\\') ? std::strrchr(path, '\\') + 1 : path;
    std::snprintf(module_name, sizeof module_name, "%.*s", static_cast<int>(std::strcspn(file, ".")), file);
    log_path = std::string(base) + "\\MODULES.LOG";
    std::memcpy(&services, table, sizeof services);
    // What the core filled in before the call, and nothing else.
    bool zeroed = all_zero(record->name, sizeof record->name) && record->flags == 0 && !record->window &&
                  !record->dialog && record->menu_command == 0 && all_zero(record->menu_text, sizeof record->menu_text);
    char line[400];
    std::snprintf(line, sizeof line, "INIT table=%u/%u.%u record=%s path=%s instance=%s", table->size,
                  table->major_version, table->minor_version, zeroed ? "zeroed" : "dirty", record->dll_path,
                  record->instance == own_module() ? "own" : "other");
    log_line(line);
    std::memcpy(record->name, module_name, sizeof record->name);
    std::snprintf(record->menu_text, sizeof record->menu_text, "%s settings", module_name);
    if (named("OWNWIN")) record->flags |= MODULE_OWN_WINDOW;
    return named("REFUSE") ? 2 : 1;
}

HWND SERVICE_CALL module_create_dialog(HWND parent) {
    log_line(std::string("DIALOG parent=") + (parent ? "window" : "null"));
    return nullptr;
}

void SERVICE_CALL module_config(module_record* record) {
    if (named("PRINTER")) {
        char printer[80] = "none asked";
        int32_t result = services.choose_printer ? services.choose_printer(printer, sizeof printer) : -1;
        log_line(std::string("CONFIG ") + record->name + " printer=[" + printer + "] result=" + std::to_string(result));
        return;
    }
    log_line(std::string("CONFIG ") + record->name);
}

int32_t SERVICE_CALL module_state(int16_t set_flag, int16_t state) {
    char line[64];
    std::snprintf(line, sizeof line, "STATE set=%d word=%d", set_flag, state);
    log_line(line);
    if (named("FOLD")) return 0x10001;
    if (set_flag) state_word = state;
    return state_word;
}

int32_t SERVICE_CALL module_command(int32_t command, int32_t flags, void* argument) {
    char line[160];
    if (command == 77) {
        intptr_t window = services.core_command(8, 0, 0);
        int32_t state = services.set_module_state(module_name, 0, 0);
        std::snprintf(line, sizeof line, "COMMAND 77 window=%s state=%d", window ? "given" : "refused", state);
        log_line(line);
        return 77;
    }
    std::snprintf(line, sizeof line, "COMMAND %d flags=%d argument=%s", command, flags,
                  argument ? static_cast<const char*>(argument) : "null");
    log_line(line);
    return command + 1000;
}

void SERVICE_CALL module_shutdown(int32_t zero) { log_line("SHUTDOWN " + std::to_string(zero)); }

}  // extern "C"
