// svcrig: registers the mail-server core as a Windows service from one
// dialog. The program always ends with 0; the administrator learns the
// outcome from the message box.
#include <windows.h>

#include "tools/svcrig/core_service.h"
#include "tools/svcrig/install_dialog.h"

namespace {

const char ERROR_CAPTION[] = "Tolvane/32 Service Installer Error";

// A result without a case here shows no box, and the exit code will not reveal it either, so a new
// install_result needs its own case.
void report(install_result result) {
    switch (result) {
    case INSTALL_DONE:
        MessageBoxA(nullptr, "Tolvane/32 Service successfully installed.", "Tolvane Service Installer",
                    MB_OK | MB_ICONINFORMATION);
        break;
    case INSTALL_NO_MANAGER:
        MessageBoxA(nullptr, "Unable to open Windows Service Manager (check rights).", ERROR_CAPTION,
                    MB_OK | MB_ICONSTOP);
        break;
    case INSTALL_CREATE_FAILED:
        MessageBoxA(nullptr, "Failed while creating service.", ERROR_CAPTION, MB_OK | MB_ICONSTOP);
        break;
    }
}

std::string own_path() {
    wchar_t path[MAX_PATH];
    // A path that does not fit is cut off and the call returns MAX_PATH, so length is passed on
    // with the limit: 259 characters fit beside the terminator, 260 do not.
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return installer_path_from_module_name(path, length, MAX_PATH);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    const std::string installer = own_path();
    // Checked before the dialog, so nobody fills in choices that could not be used.
    if (installer.empty()) {
        MessageBoxA(nullptr,
                    "The installer's own path is 260 characters or longer, or has characters the system code page "
                    "cannot show, so the service's program path cannot be built. Move the mail server to a folder "
                    "with a shorter plain path and run the installer again.",
                    ERROR_CAPTION, MB_OK | MB_ICONSTOP);
        return 0;
    }
    service_settings settings;
    default_service_settings(&settings);
    // Any result but IDOK ends the program before a service is registered.
    if (run_install_dialog(instance, &settings) != IDOK) return 0;

    // Built after the dialog because the desktop choice goes into it; command_line holds the
    // installer's own arguments without the program name.
    std::string command = core_service_command(installer, settings.interact_with_desktop != 0, command_line);
    report(install_core_service(settings, command));
    return 0;
}
