/*
 * Looks up a Windows service by name, partly through the service control manager and partly from
 * its registry key, and can delete it again. inspect_service opens the manager and then the
 * service, and copies each answer into an installed_service before it closes both handles. The two
 * registry readers build their key path with registry_key and report a failed read through a
 * marker result instead of an error. Nothing is kept between calls, so they can come in any order.
 */
#include "service_inspection.h"

#include <vector>

namespace {

std::string registry_key(const std::string& name) { return "SYSTEM\\CurrentControlSet\\Services\\" + name; }

std::string text_or_empty(const char* text) { return text ? text : ""; }

}  // namespace

// Returns the default structure, with exists false, when either the manager or the service cannot
// be opened. Once exists is true, a query that fails only leaves its own fields at their defaults.
installed_service inspect_service(const std::string& name) {
    installed_service found;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return found;
    SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_CONFIG);
    if (!service) {
        CloseServiceHandle(manager);
        return found;
    }
    found.exists = true;
    // All three queries reuse this buffer, and the structures they return point to strings inside
    // it. Each answer must therefore be copied out before the next query overwrites it.
    std::vector<BYTE> buffer(16384);
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (QueryServiceConfigA(service, config, static_cast<DWORD>(buffer.size()), &needed)) {
        found.type = config->dwServiceType;
        found.start_type = config->dwStartType;
        found.error_control = config->dwErrorControl;
        found.command_line = text_or_empty(config->lpBinaryPathName);
        found.account = text_or_empty(config->lpServiceStartName);
        found.display_name = text_or_empty(config->lpDisplayName);
        found.group = text_or_empty(config->lpLoadOrderGroup);
        found.dependencies = text_or_empty(config->lpDependencies);
    }
    if (QueryServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, buffer.data(), static_cast<DWORD>(buffer.size()),
                             &needed)) {
        found.description = text_or_empty(reinterpret_cast<SERVICE_DESCRIPTIONA*>(buffer.data())->lpDescription);
    }
    if (QueryServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(),
                             static_cast<DWORD>(buffer.size()), &needed)) {
        auto* failure = reinterpret_cast<SERVICE_FAILURE_ACTIONSA*>(buffer.data());
        // Tells a service without failure actions, where the list is empty but known, from one
        // whose query failed.
        found.failure_actions_known = true;
        found.failure_reset_seconds = failure->dwResetPeriod;
        found.failure_actions.assign(failure->lpsaActions, failure->lpsaActions + failure->cActions);
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return found;
}

std::string service_registry_text(const std::string& name, const char* value) {
    // A value that does not fit in this buffer fails the read and gives the same "<missing>" as an
    // absent one. RRF_NOEXPAND returns environment references as stored, so callers compare the
    // raw text.
    char text[1024] = {};
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, registry_key(name).c_str(), value, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                     RRF_NOEXPAND, nullptr, text, &size) != ERROR_SUCCESS) {
        return "<missing>";
    }
    return text;
}

DWORD service_registry_number(const std::string& name, const char* value) {
    // Stays in place when the value is missing, so a caller sees 0xFFFFFFFF and not a plausible 0.
    DWORD number = 0xFFFFFFFF;
    DWORD size = sizeof number;
    RegGetValueA(HKEY_LOCAL_MACHINE, registry_key(name).c_str(), value, RRF_RT_REG_DWORD, nullptr, &number, &size);
    return number;
}

void delete_service(const std::string& name) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return;
    SC_HANDLE service = OpenServiceA(manager, name.c_str(), DELETE);
    if (service) {
        // This only marks the service for deletion. The manager drops it once the last open handle
        // is closed, so the close that follows is part of the removal.
        DeleteService(service);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

// In process 1234 the tag "Dlg" gives "VtRigDlg1234". The same tag gives the same name throughout
// one process, so tests that must not share a service need different tags.
std::string unique_service_name(const char* tag) {
    return std::string("VtRig") + tag + std::to_string(GetCurrentProcessId());
}
