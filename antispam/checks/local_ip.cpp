#include "antispam/checks/ip_acl.h"
#include "antispam/lib/comma_list.h"
#include "antispam/net/kord_socket.h"
#include "antispam/report/spam_log.h"

namespace skorvel {

bool IsLocalIp(const TSkorvelSettings& settings, const std::string& jobId, const std::string& address) {
    bool result = IpInAcl(settings.LocalIP, address);
    if (!result && !settings.DynamicHost.empty()) {
        // Resolved afresh at every test: a road warrior's address changes.
        TKordUDPSocket resolver;
        // Only dotted IPv4 origins are ever compared, and resolvers list a
        // name's IPv6 address first where it has one (localhost on Windows
        // and Debian): the IPv4 address is the one that can match.
        resolver.SetFamily(SF_IP4);
        std::string resolved;
        for (const auto& name : SplitCommaList(settings.DynamicHost)) {
            if (name.empty()) continue;
            const std::string ip = resolver.LookupHost(name);
            if (ip == "0.0.0.0") continue;
            if (!resolved.empty()) resolved += ",";
            resolved += ip + "/32";
        }
        result = IpInAcl(resolved, address);
    }
    if (settings.Debug) WriteLog(settings, 'D', jobId, result ? "> Match ACL" : "> Missed ACL");
    return result;
}

}  // namespace skorvel
