#include "panel/core/servers/service_status.h"

#include <windows.h>

namespace panel {
namespace {

// The connection to this computer's service manager is kept: opening it
// costs more than the query itself, and the poll asks every five seconds.
SC_HANDLE local_manager(bool reopen) {
    static SC_HANDLE manager = nullptr;
    if (reopen && manager) {
        CloseServiceHandle(manager);
        manager = nullptr;
    }
    if (!manager) manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    return manager;
}

int query(SC_HANDLE manager, const std::wstring& service, DWORD& error) {
    error = 0;
    SC_HANDLE svc = OpenServiceW(manager, service.c_str(), SERVICE_QUERY_STATUS);
    if (!svc) {
        error = GetLastError();
        return -1;
    }
    SERVICE_STATUS status{};
    int state = QueryServiceStatus(svc, &status) ? static_cast<int>(status.dwCurrentState) : -1;
    CloseServiceHandle(svc);
    return state;
}

}  // namespace

int ServiceGetStatus(const wchar_t* machine, const std::wstring& service) {
    DWORD error = 0;
    if (machine && *machine) {
        SC_HANDLE manager = OpenSCManagerW(machine, nullptr, SC_MANAGER_CONNECT);
        if (!manager) return -1;
        int state = query(manager, service, error);
        CloseServiceHandle(manager);
        return state;
    }
    SC_HANDLE manager = local_manager(false);
    if (!manager) return -1;
    int state = query(manager, service, error);
    // A manager that went away (restarted) leaves a dead handle: connect anew once.
    if (state == -1 && error == ERROR_INVALID_HANDLE && (manager = local_manager(true)))
        state = query(manager, service, error);
    return state;
}

}  // namespace panel
