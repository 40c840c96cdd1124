// The core's record under "Software\Tolvane32" in HKEY_CURRENT_USER and
// HKEY_CLASSES_ROOT, rewritten at every start: each item is the default
// value of a subkey.
//   Version  the program version, "%04X"
//   BaseDir  the program directory
//   Command  the full path of TOLVANE.EXE, a blank and the command tail
//   Queue    the queue directory
#pragma once

constexpr unsigned CORE_VERSION = 0x0473;
extern const char CORE_REGISTRY_KEY[];  // "Software\Tolvane32"

// 1 when both roots took the record, 0 when either failed.
int write_registry_record(const char* command_tail, const char* queue_directory);
