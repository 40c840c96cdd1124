#include "panel/core/servers/service_start_type.h"

#include <stdexcept>

#include "panel/core/servers/service_key.h"
#include "panel/formkit/application.h"

namespace panel {

std::optional<DWORD> ReadServiceStart(const std::wstring& service) {
    const std::optional<std::wstring> key = ServiceKeyPath(service);
    if (!key) return std::nullopt;
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key->c_str(), L"Start", RRF_RT_REG_DWORD, &type, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool WriteServiceStart(const std::wstring& service, DWORD start) {
    const std::optional<std::wstring> key = ServiceKeyPath(service);
    if (!key) return false;
    const LSTATUS status = RegSetKeyValueW(HKEY_LOCAL_MACHINE, key->c_str(), L"Start", REG_DWORD, &start, sizeof start);
    if (status != ERROR_SUCCESS)
        throw std::runtime_error("the start type of the service " + formkit::narrow(service) +
                                 " cannot be written (error " + std::to_string(status) + ")");
    return true;
}

}  // namespace panel
