// A Windows service's state as the service control manager reports it.
#pragma once

#include <string>

namespace panel {

// 1 stopped, 2 start pending, 3 stop pending, 4 running, ... (SERVICE_*),
// or -1 when the manager or the service cannot be opened or the query fails.
// machine null or empty means this computer.
int ServiceGetStatus(const wchar_t* machine, const std::wstring& service);

}  // namespace panel
