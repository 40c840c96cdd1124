// Allowing a program through the Windows firewall.
#pragma once

#include <functional>
#include <string>

namespace panel {

struct FirewallResult {
    bool ok = false;
    std::wstring error;  // what failed, with the COM error code
};

// Adds an authorised application (all addresses, any IP version, enabled)
// to the current profile of the firewall's local policy.
FirewallResult AddApplicationToFirewall(const std::wstring& entry_name, const std::wstring& executable);

// Tests put their own handler in place of the firewall to see the entries a
// dialog adds without changing the machine's policy. An empty handler
// restores the firewall; returns the previous handler.
using FirewallHandler = std::function<FirewallResult(const std::wstring& entry_name, const std::wstring& executable)>;
FirewallHandler SetFirewallHandler(FirewallHandler handler);

}  // namespace panel
