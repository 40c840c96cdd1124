/*
 * Reads and writes a service's Start value directly in the registry key that ServiceKeyPath finds,
 * without asking the service manager. Both look the key up anew on each call. A missing key is an
 * ordinary result for either; a failed write is thrown.
 */
#include "panel/core/servers/service_start_type.h"

#include <stdexcept>

#include "panel/core/registry/machine_key.h"
#include "panel/core/servers/service_key.h"
#include "panel/formkit/application.h"

namespace panel {

std::optional<DWORD> ReadServiceStart(const std::wstring& service) {
    const std::optional<std::wstring> key = ServiceKeyPath(service);
    if (!key) return std::nullopt;
    HKEY handle = nullptr;
    if (OpenMachineKey(*key, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0, size = sizeof value;
    // The type filter makes a Start value of another type fail, so it reads as nothing.
    const LSTATUS status = RegGetValueW(handle, nullptr, L"Start", RRF_RT_REG_DWORD, nullptr, &value, &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

bool WriteServiceStart(const std::wstring& service, DWORD start) {
    const std::optional<std::wstring> key = ServiceKeyPath(service);
    if (!key) return false;
    HKEY handle = nullptr;
    LSTATUS status = OpenMachineKey(*key, KEY_SET_VALUE, &handle);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(handle, L"Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start), sizeof start);
        RegCloseKey(handle);
    }
    // status holds the failure of either the open or the write, so both end in the same exception
    // with its error number.
    if (status != ERROR_SUCCESS)
        throw std::runtime_error("the start type of the service " + formkit::narrow(service) +
                                 " cannot be written (error " + std::to_string(status) + ")");
    return true;
}

}  // namespace panel
