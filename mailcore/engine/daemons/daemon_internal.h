// What the daemon units share: the list, entry look-up under the three
// spellings, the checked load by full path and the guarded call with its
// system message.
#pragma once

#include <windows.h>

#include <functional>

#include "mailcore/engine/messages/system_messages.h"
#include "sdk/tolvane_module.h"

constexpr source_id kDaemonSource = 0;

struct list_header;
list_header* daemon_list();

// "_name", "name", "NAME" (name given in lower case); the first found.
FARPROC find_daemon_entry(HMODULE dll, const char* name);

// The full path of a DLL name: relative names are taken from the base
// directory. False when the result does not fit 128 bytes.
bool daemon_dll_full_path(const char* name, char* out, int size);

// Loads by full path without searching anywhere else.
HMODULE load_daemon_dll(const char* full_path);

// Runs call under the guard; a fault is logged with the daemon's name and
// what was being called. True when it returned normally.
bool call_daemon_guarded(const char* daemon, const char* entry, const std::function<void()>& call);
