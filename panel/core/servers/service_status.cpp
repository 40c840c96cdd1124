#include "panel/core/servers/service_status.h"

#include <windows.h>

namespace panel {

int ServiceGetStatus(const wchar_t* machine, const std::wstring& service) {
    SC_HANDLE scm = OpenSCManagerW(machine && *machine ? machine : nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!scm) return -1;
    int state = -1;
    if (SC_HANDLE svc = OpenServiceW(scm, service.c_str(), SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(svc, &status)) state = static_cast<int>(status.dwCurrentState);
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    return state;
}

}  // namespace panel
