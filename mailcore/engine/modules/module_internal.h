// What the protocol-module units share: the list and the guarded call.
#pragma once

#include <windows.h>

#include <functional>

#include "mailcore/engine/lists/dlist.h"
#include "sdk/tolvane_module.h"

constexpr source_id kModuleSource = 0;

list_header* protocol_module_list();
module_record* module_record_of(list_node* node);
// The loaded module with that name (ignoring case), null when none.
module_record* find_protocol_module(const char* name);
FARPROC module_entry(const module_record* record, const char* name);
// Runs a call into the module; a fault or exception costs the call and is
// written to the system messages.
bool call_module_guarded(const module_record* record, const char* entry, const std::function<void()>& call);
