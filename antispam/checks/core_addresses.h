// The address questions the daemon asks the mail-server core: is an address
// a local user (and where is its mailbox), local at all, or a forged address
// of a local domain. Addresses longer than 60 characters are never handed
// to the core.
#pragma once

#include <cstdint>
#include <string>

namespace skorvel {

// The two core services these tests call, taken from the core's table.
struct TCoreAddressCalls {
    int32_t(__cdecl* classify_address)(const char* address, char* user_out, char* host_out) = nullptr;
    int32_t(__cdecl* get_mailbox_path)(char* path_out, const char* user, const char* host) = nullptr;
};

constexpr std::size_t kMaxCoreAddress = 60;

// The mailbox directory of a local user; empty for anything else.
std::string MailboxDirOf(const TCoreAddressCalls& core, const std::string& address);
// A local user, or an address the core resolves (alias, list, special target).
bool IsLocalAddress(const TCoreAddressCalls& core, const std::string& address);
// An address of a local domain that the core refuses or does not know.
bool IsFakedLocalAddress(const TCoreAddressCalls& core, const std::string& address);

}  // namespace skorvel
