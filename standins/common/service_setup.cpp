/*
 * Creates and deletes entries in the service control manager's database and works out where this
 * program lies, for use in the registered command line. Both operations print their outcome and
 * return 0 or 1 as an exit code.
 */
#include "standins/common/service_setup.h"

#include <windows.h>

#include <cstdio>

namespace standin {

std::wstring OwnPath() {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
    return std::wstring(buf, n);
}

std::wstring OwnFolder() {
    std::wstring p = OwnPath();
    // The + 1 keeps the backslash; for a path without one, npos + 1 is 0 and the result is empty.
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

int InstallService(const std::wstring& name, const std::wstring& binary_path, bool auto_start) {
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!scm) {
        std::printf("cannot open the service manager (error %lu)\n", GetLastError());
        return 1;
    }
    // binary_path is stored as a whole command line, so the caller has to quote a path that holds
    // blanks.
    SC_HANDLE svc = CreateServiceW(scm, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                   auto_start ? SERVICE_AUTO_START : SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                   binary_path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    // Read before the handles are closed, since those calls may change the last error.
    DWORD err = svc ? 0 : GetLastError();
    if (svc) CloseServiceHandle(svc);
    CloseServiceHandle(scm);
    if (err) {
        std::printf("Failed to install the '%ls' service (error %lu)\n", name.c_str(), err);
        return 1;
    }
    std::printf("The '%ls' service is successfully installed.\n", name.c_str());
    return 0;
}

int RemoveService(const std::wstring& name) {
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE svc = scm ? OpenServiceW(scm, name.c_str(), DELETE) : nullptr;
    bool ok = svc && DeleteService(svc);
    // When the manager could not be opened, svc is null and no further call was made, so this
    // still gives that first error.
    DWORD err = ok ? 0 : GetLastError();
    if (svc) CloseServiceHandle(svc);
    if (scm) CloseServiceHandle(scm);
    if (!ok) {
        std::printf("Failed to remove the '%ls' service (error %lu)\n", name.c_str(), err);
        return 1;
    }
    std::printf("The '%ls' service has been removed successfully.\n", name.c_str());
    return 0;
}

}  // namespace standin
