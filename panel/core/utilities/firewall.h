// Allowing a program through the Windows firewall.
#pragma once

#include <string>

namespace panel {

struct FirewallResult {
    bool ok = false;
    std::wstring error;  // what failed, with the COM error code
};

// Adds an authorised application (all addresses, any IP version, enabled)
// to the current profile of the firewall's local policy.
FirewallResult AddApplicationToFirewall(const std::wstring& entry_name, const std::wstring& executable);

}  // namespace panel
