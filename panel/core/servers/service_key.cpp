/*
 * Finds a service's registry key by trying CurrentControlSet first and then the numbered control
 * sets in ascending order. The root above them is a replaceable static.
 */
#include "panel/core/servers/service_key.h"

#include <windows.h>

#include <utility>

#include "panel/core/registry/machine_key.h"

namespace panel {
namespace {

std::wstring& services_root() {
    static std::wstring root = L"SYSTEM";
    return root;
}

bool key_exists(const std::wstring& path) {
    HKEY key;
    if (OpenMachineKey(path, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

std::optional<std::wstring> ServiceKeyPath(const std::wstring& service) {
    // An empty name would leave a path that names no service.
    if (service.empty()) return std::nullopt;
    const std::wstring root = services_root();
    std::wstring current = root + L"\\CurrentControlSet\\Services\\" + service;
    if (key_exists(current)) return current;
    for (int n = 0; n <= 9; ++n) {
        std::wstring numbered = root + L"\\ControlSet00" + std::to_wstring(n) + L"\\Services\\" + service;
        if (key_exists(numbered)) return numbered;
    }
    return std::nullopt;
}

std::wstring SetServicesRegistryRoot(std::wstring root) {
    if (root.empty()) root = L"SYSTEM";
    return std::exchange(services_root(), std::move(root));
}

}  // namespace panel
