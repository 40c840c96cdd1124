/*
 * Builds the core's command line and registers it as a Windows service. The installer's module
 * path is converted to the ANSI code page, its file name is replaced by the core's, and the
 * switches are appended. Installation takes the finished command line with the chosen settings,
 * creates the service, then adds a description and a restart policy to it. The conversion returns
 * an empty string on failure, which must be caught before a command is built, because an empty
 * path yields a bare program name.
 */
#include "tools/svcrig/core_service.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this file.
const char CORE_SERVICE_DESCRIPTION[] = "Tolvane Mail Transport System core process";

namespace {

const char CORE_PROGRAM[] = "tolvane.exe";

// The installer's folder with its trailing '\' ("C:\" for a program in the
// root), so the core's name can be appended as it is.
std::string installer_folder(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    // For "C:\Mail\setup.exe" the last backslash is at index 7, so the first 8 characters,
    // "C:\Mail\", are kept. A path without a separator gives an empty folder.
    size_t last = path.find_last_of('\\');
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string join_path(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    char last = folder.back();
    if (last == '\\' || last == '/' || last == ':') return folder + name;
    return folder + "\\" + name;
}

}  // namespace

std::string installer_path_from_module_name(const wchar_t* name, DWORD length, DWORD capacity) {
    // GetModuleFileNameW returns the full capacity when it had to cut the path, so a length equal
    // to the capacity counts as failure.
    if (length == 0 || length >= capacity) return {};
    BOOL lossy = FALSE;
    // The first call measures the result and reports whether a character had to be replaced by a
    // default one. The length excludes the terminator, so n does too.
    int n = WideCharToMultiByte(CP_ACP, 0, name, static_cast<int>(length), nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return {};
    std::string path(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, name, static_cast<int>(length), path.data(), n, nullptr, nullptr);
    return path;
}

std::string core_service_command(const std::string& installer_path, bool interact_with_desktop,
                                 const std::string& installer_arguments) {
    // With "C:\Mail\setup.exe", desktop interaction and the arguments "-x", the result is
    // "C:\Mail\tolvane.exe" in quotes, followed by -sw -x.
    std::string command = "\"" + join_path(installer_folder(installer_path), CORE_PROGRAM) + "\"";
    command += interact_with_desktop ? " -sw" : " -s";
    if (!installer_arguments.empty()) command += " " + installer_arguments;
    return command;
}

// The record keeps a pointer to the array beside it, so the structure must stay in place until the
// service manager has read it.
void fill_core_failure_actions(core_failure_actions* failure) {
    for (SC_ACTION& action : failure->actions) {
        action.Type = SC_ACTION_RESTART;
        action.Delay = CORE_RESTART_DELAY_MS;
    }
    failure->record.dwResetPeriod = CORE_FAILURE_RESET_SECONDS;
    failure->record.lpRebootMsg = nullptr;
    failure->record.lpCommand = nullptr;
    failure->record.cActions = CORE_RESTART_COUNT;
    failure->record.lpsaActions = failure->actions;
}

install_result install_core_service(const service_settings& settings, const std::string& command_line) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return INSTALL_NO_MANAGER;

    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    // Windows accepts the interactive flag only for services that run as LocalSystem, so it
    // depends on the null account passed below.
    if (settings.interact_with_desktop) type |= SERVICE_INTERACTIVE_PROCESS;
    DWORD start = settings.start_automatically ? SERVICE_AUTO_START : SERVICE_DEMAND_START;
    // No load-order group, no dependencies, the LocalSystem account.
    SC_HANDLE service = CreateServiceA(manager, settings.name, settings.name, SERVICE_ALL_ACCESS, type, start,
                                       SERVICE_ERROR_NORMAL, command_line.c_str(), nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    if (!service) {
        CloseServiceHandle(manager);
        return INSTALL_CREATE_FAILED;
    }

    // The service runs without these; a system that refuses them still has
    // a working service, so their failures are not reported.
    SERVICE_DESCRIPTIONA description{const_cast<char*>(CORE_SERVICE_DESCRIPTION)};
    ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &description);
    // A restart action requires a handle with the right to start the service, which
    // SERVICE_ALL_ACCESS includes.
    core_failure_actions failure;
    fill_core_failure_actions(&failure);
    ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure.record);

    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return INSTALL_DONE;
}
