/*
 * Decides whether an address may get an automatic notice, by extracting the bare address and
 * looking for robot names in its upper-cased local part.
 */
#include "mailcore/engine/notify/notifiable_address.h"

#include <cctype>
#include <cstring>
#include <string>

#include "mailcore/store/headers/addresses.h"

namespace {
constexpr int kAddressSize = 512;
const char* const kRobotNames[] = {"QUILLON", "LISTSERV", "POSTMASTER", "MAILER-DAEMON"};
}  // namespace

int is_notifiable_address(const char* address) {
    if (!address || !*address || std::strstr(address, "<>")) return 0;
    char bare[kAddressSize];
    extract_address(bare, address, sizeof bare);
    if (!bare[0]) return 0;
    std::string local;
    for (const char* at = bare; *at && *at != '@'; ++at)
        local += static_cast<char>(std::toupper(static_cast<unsigned char>(*at)));
    // A name matches anywhere in the local part, so "owner-listserv" is refused as well as
    // "listserv".
    for (const char* name : kRobotNames)
        if (local.find(name) != std::string::npos) return 0;
    return 1;
}
