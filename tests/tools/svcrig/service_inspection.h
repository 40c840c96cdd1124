// Reads back a service as the service control manager and the registry
// hold it, and removes the services a test made.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct installed_service {
    bool exists = false;
    DWORD type = 0;
    DWORD start_type = 0;
    DWORD error_control = 0;
    std::string command_line;
    std::string account;
    std::string display_name;
    std::string group;
    std::string dependencies;
    std::string description;
    // Failure actions, when the service manager can report them.
    bool failure_actions_known = false;
    DWORD failure_reset_seconds = 0;
    std::vector<SC_ACTION> failure_actions;
};

installed_service inspect_service(const std::string& name);

// The service's values under HKLM\SYSTEM\CurrentControlSet\Services.
std::string service_registry_text(const std::string& name, const char* value);
DWORD service_registry_number(const std::string& name, const char* value);

void delete_service(const std::string& name);

// A name no earlier run left behind: tag plus this process's id.
std::string unique_service_name(const char* tag);
