/*
 * Answers whether the mail server runs, reads and changes its monitor service's configuration, and
 * offers a restart. Service access goes through one helper that opens the handles, runs the given
 * step and closes them again; a service that cannot be opened counts as failure.
 */
#include "panel/dialogs/mail/mail_server_state.h"

#include <windows.h>

#include <vector>

#include "panel/core/main_window/tform1.h"
#include "panel/core/servers/server_table.h"
#include "panel/formkit/application.h"

namespace panel {

namespace {

constexpr wchar_t kRestartQuestion[] =
    L"Damit die \u00c4nderungen aktiv werden, muss der Mail-Server neu gestartet werden. Jetzt durchf\u00fchren?";

// The service control manager holds the service's configuration while it
// runs; a value written into the service's registry key behind its back
// would only count after the next boot.
template <typename Use>
bool with_monitor_service(DWORD access, Use use) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return false;
    // Each caller asks only for the access right its step needs. When the service does not open,
    // use is not called and the result is false.
    SC_HANDLE service = OpenServiceW(manager, kMailMonitorService, access);
    const bool done = service && use(service);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return done;
}

bool change(DWORD type, DWORD start) {
    return with_monitor_service(SERVICE_CHANGE_CONFIG, [&](SC_HANDLE service) {
        // SERVICE_NO_CHANGE and the null pointers leave the remaining settings as they are, so
        // start type and process type can be changed separately.
        return ChangeServiceConfigW(service, type, start, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr) != FALSE;
    });
}

}  // namespace

bool MailServerRuns(TForm1& main) { return main.ServerRuns(ServerId::Mail); }

std::optional<unsigned long> MailMonitorStartType() {
    std::optional<unsigned long> start;
    with_monitor_service(SERVICE_QUERY_CONFIG, [&](SC_HANDLE service) {
        // The service's strings are placed in the same buffer behind the structure, so it must be
        // larger than the structure; 8192 bytes is the most this call needs.
        std::vector<BYTE> buffer(8192);
        DWORD needed = 0;
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        if (!QueryServiceConfigW(service, config, static_cast<DWORD>(buffer.size()), &needed)) return false;
        start = config->dwStartType;
        return true;
    });
    return start;
}

bool SetMailMonitorStartType(unsigned long start) { return change(SERVICE_NO_CHANGE, start); }

bool SetMailMonitorOwnProcess() { return change(SERVICE_WIN32_OWN_PROCESS, SERVICE_NO_CHANGE); }

bool OfferMailServerRestart(TForm1& main, formkit::Form& owner) {
    if (!MailServerRuns(main)) return false;
    if (owner.app().message_box(kRestartQuestion, L"Best\u00e4tigen", MB_YESNO | MB_ICONWARNING) != IDYES) return false;
    // Only arms the timer and returns at once; the restart has not happened yet when the caller
    // goes on.
    main.TolvaneRestartTimer.set_enabled(true);
    return true;
}

}  // namespace panel
