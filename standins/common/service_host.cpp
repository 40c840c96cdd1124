/*
 * Drives the callbacks of a ServerWork. As a service, the work and its name sit in globals that
 * service_main and control both use: one opens and serves, the other calls stop, which lets serve
 * return and the stopped state be reported. As a process, open and serve run directly in the
 * caller's thread.
 */
#include "standins/common/service_host.h"

#include <windows.h>

#include <cstdio>
#include <thread>

namespace standin {
namespace {

std::wstring g_name;
ServerWork g_work;
SERVICE_STATUS_HANDLE g_status_handle = nullptr;

void report(DWORD state, DWORD exit_code = NO_ERROR) {
    SERVICE_STATUS st{};
    st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    st.dwCurrentState = state;
    // Stop and shutdown are accepted in the running state alone, so the manager does not send them
    // before open has finished.
    st.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    st.dwWin32ExitCode = exit_code;
    st.dwWaitHint = 3000;
    SetServiceStatus(g_status_handle, &st);
}

DWORD WINAPI control(DWORD code, DWORD, void*, void*) {
    if (code == SERVICE_CONTROL_STOP || code == SERVICE_CONTROL_SHUTDOWN) {
        // Reported before stop, because serve may return at once and service_main then reports
        // SERVICE_STOPPED, which no pending state should follow.
        report(SERVICE_STOP_PENDING);
        g_work.stop();
    }
    return NO_ERROR;
}

void WINAPI service_main(DWORD, wchar_t**) {
    g_status_handle = RegisterServiceCtrlHandlerExW(g_name.c_str(), control, nullptr);
    if (!g_status_handle) return;
    report(SERVICE_START_PENDING);
    std::string error;
    if (!g_work.open(error)) {
        report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR);
        return;
    }
    report(SERVICE_RUNNING);
    g_work.serve();
    report(SERVICE_STOPPED);
}

}  // namespace

int RunAsService(const std::wstring& name, ServerWork work) {
    g_name = name;
    g_work = std::move(work);
    SERVICE_TABLE_ENTRYW table[] = {{g_name.data(), service_main}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        std::fprintf(stderr, "not started by the service manager (error %lu)\n", GetLastError());
        return 1;
    }
    return 0;
}

int RunAsProcess(ServerWork work) {
    std::string error;
    if (!work.open(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("running\n");
    std::fflush(stdout);
    work.serve();
    return 0;
}

}  // namespace standin
