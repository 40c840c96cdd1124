// Where a Windows service keeps its settings in the registry: the dialogs
// that change a service's image path, description or account read and write
// that key directly.
#pragma once

#include <optional>
#include <string>

namespace panel {

// The path under HKEY_LOCAL_MACHINE of the service's key:
// "SYSTEM\CurrentControlSet\Services\<name>" when that key exists, else the
// same key of the first "SYSTEM\ControlSet00<n>" (n = 0 to 9) that has it;
// nothing when none has it (then nothing is read or written).
std::optional<std::wstring> ServiceKeyPath(const std::wstring& service);

// The key that stands for "SYSTEM" above. Tests give a key of their own so
// that they can lay out control sets without touching the machine's; an
// empty text restores "SYSTEM". Returns the previous root.
std::wstring SetServicesRegistryRoot(std::wstring root);

}  // namespace panel
