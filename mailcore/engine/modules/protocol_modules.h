// Protocol modules: the DLLs listed in section [Protocols] of TOLVANE.INI
// (SMTP, POP3, IMAP and others, built outside the core). The core loads each
// at start-up with its base directory, a services table and a module_record
// to complete, forwards state changes and commands to it and shuts it down at
// exit, in list order. Module code is outside code: every call into it runs
// under the guard the daemons use, so a module that faults costs that call.
//
// The list does not change after start-up; it is read without a lock by the
// modules' own threads (services slot 12, core command 1) and the service
// control handler.
#pragma once

#include <windows.h>

#include <cstdint>

#include "sdk/tolvane_module.h"

// Reads [Protocols] of TOLVANE.INI in the base directory and loads every DLL
// named there; the number loaded. A bare file name is taken from the program
// directory.
int load_protocol_modules();
// Loads one DLL into record (zeroed by the caller; it must not move while the
// module is loaded) and calls _mpmi_init. The instance handle, or null when
// the DLL is left out (unloaded again when it was loaded).
HMODULE load_protocol_module(const char* dll_name, module_record* record);
// WM_CLOSE to each module window, _mpmi_shutdown(0) and unload, in list order.
void shutdown_protocol_modules();

int protocol_module_count();
// A loaded module answers to the name (ignoring case).
bool protocol_module_loaded(const char* name);
const module_record* protocol_module_at(int index);

// The module's window: a frame child holding its dialog, or the module's own
// window (flag 0x40). 1 when the module has one.
int create_module_dialog(module_record* record);
// Core command 8: a frame child window for a dialog a module creates later.
// Null while the core has no frame window.
HWND create_module_window(HWND dialog);

// Services slot 12: the folded state word (bit 0 of the module's answer
// becomes 1, bit 16 becomes 4), its own negative answer, -1 no such module,
// -2 no _mpmi_state.
int32_t SERVICE_CALL set_module_state(const char* module_name, int32_t set_flag, int32_t state_bits);
// "*" reaches every module and, with a set flag, the core's own pause state
// (1026); the result is then 1. A single name: its _mpmi_state2, or its
// _mpmi_state when extra is 0; -2 without a fitting entry, -1 no such module.
int32_t send_module_state(const char* module_name, int32_t set_flag, int32_t state_bits, intptr_t extra);
// The frame's offline (non-zero) and online (0) commands.
void set_modules_offline(int offline);
// A module's _mpmi_command (-1 when it has none), "CORE" the core's command
// handler, else a daemon's COMMAND entry; -1 when nothing answers.
int32_t send_module_command(const char* name, int32_t command, int32_t flags, void* argument);
// The _mpmi_command of the module with that name (ignoring case); null when
// no module has the name or its DLL has no such entry.
module_command_entry find_module_command_entry(const char* name);

// The Configuration menu: module entries before command 160 of menu, numbered
// from MODULE_MENU_FIRST_COMMAND on, then the daemons'; the number of items
// added. The range lies above every command of the frame's own menu and of
// its window list, so no number of modules can take a frame command's id.
constexpr uint32_t MODULE_MENU_FIRST_COMMAND = 0x7000;
int add_module_menu_items(HMENU menu);
// A command from 180 on: _mpmi_config of that module, or the daemon's
// configuration; 1 when something was called.
int configure_module(uint32_t menu_command);
