// Whether a connecting IP address belongs to the local networks: entries of
// a dotted IPv4 network and a prefix length ("10.0.0.0/8"), plus the
// addresses that the road warriors' dynamic host names resolve to now.
#pragma once

#include <cstdint>
#include <string>

#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

// ((a * 256 + b) * 256 + c) * 256 + d, an unreadable part counting 0.
uint32_t IpToInt(const std::string& dotted);
// An entry without a prefix length, or with 0, matches nothing; above 32
// counts as 32.
bool IpInNet(const std::string& entry, const std::string& address);
// Any entry of the comma list.
bool IpInAcl(const std::string& entries, const std::string& address);

// LocalIP, then (when that fails) the DynamicHost names resolved afresh;
// logs the outcome with Debug.
bool IsLocalIp(const TSkorvelSettings& settings, const std::string& jobId, const std::string& address);

}  // namespace skorvel
