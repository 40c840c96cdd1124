// Registers the mail-server core as a Windows service in the local service
// control manager. The program only adds services; it never changes or
// removes one.
#pragma once

#include <windows.h>

#include <string>

#include "tools/svcrig/service_settings.h"

enum install_result {
    INSTALL_DONE = 0,
    INSTALL_NO_MANAGER = 1,     // the service control manager could not be opened
    INSTALL_CREATE_FAILED = 2,  // CreateService refused (name taken, empty name, rights)
};

// The installer's full path in the ANSI code page, from what
// GetModuleFileNameW gave (length characters into a buffer of capacity).
// Empty when the path cannot be had whole: nothing was given, the buffer was
// filled (a path of capacity characters or more comes back cut, and without
// its folder the core would be registered by a bare name that the service
// manager resolves against its own folder), or the code page cannot spell it.
std::string installer_path_from_module_name(const wchar_t* name, DWORD length, DWORD capacity);

// The service's command line: "tolvane.exe" in the installer's own folder,
// quoted (a LocalSystem service whose unquoted path holds a blank could be
// started from a planted program), then " -sw" with desktop interaction or
// " -s", then a blank and the installer's own arguments when it has any.
std::string core_service_command(const std::string& installer_path, bool interact_with_desktop,
                                 const std::string& installer_arguments);

// The restart policy the core runs under: three restarts one minute apart,
// the count reset after 6000 seconds of good running.
constexpr DWORD CORE_FAILURE_RESET_SECONDS = 6000;
constexpr DWORD CORE_RESTART_DELAY_MS = 60000;
constexpr DWORD CORE_RESTART_COUNT = 3;
struct core_failure_actions {
    SC_ACTION actions[CORE_RESTART_COUNT];
    SERVICE_FAILURE_ACTIONSA record;  // points into actions: do not copy
};
void fill_core_failure_actions(core_failure_actions* failure);

extern const char CORE_SERVICE_DESCRIPTION[];

// Creates the service; its description and failure actions are best effort.
install_result install_core_service(const service_settings& settings, const std::string& command_line);
