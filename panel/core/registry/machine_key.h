// Keys under HKEY_LOCAL_MACHINE, always in the machine's own view. The panel
// is a 32-bit program: on 64-bit Windows its plain opens of HKLM\SOFTWARE
// land in SOFTWARE\Wow6432Node, where Windows itself never looks (the logon
// screen's hidden accounts, say). Every HKLM key the panel reads or writes
// goes through here, so what it writes is where Windows and its own later
// reads find it; on 32-bit Windows the view flag is ignored.
#pragma once

#include <windows.h>

#include <string>

namespace panel {

// RegOpenKeyExW / RegCreateKeyExW on HKEY_LOCAL_MACHINE\path with the
// 64-bit view added to the access asked for; the caller closes the key.
LSTATUS OpenMachineKey(const std::wstring& path, REGSAM access, HKEY* key);
LSTATUS CreateMachineKey(const std::wstring& path, REGSAM access, HKEY* key);

// The key and everything below it.
LSTATUS DeleteMachineTree(const std::wstring& path);

}  // namespace panel
