// A service's start type as its registry key holds it (DWORD "Start": 2
// automatic, 3 manual), in the key ServiceKeyPath finds.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace panel {

constexpr DWORD kServiceAutoStart = 2;
constexpr DWORD kServiceManualStart = 3;

// Nothing when no control set has the service's key or the key has no
// DWORD "Start".
std::optional<DWORD> ReadServiceStart(const std::wstring& service);
// False when no control set has the key (nothing is written then); throws
// std::runtime_error when the key is there but cannot be written.
bool WriteServiceStart(const std::wstring& service, DWORD start);

}  // namespace panel
