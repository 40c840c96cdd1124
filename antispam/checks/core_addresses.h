// The address questions the daemon asks the mail-server core: is an address
// a local user (and where is its mailbox), local at all, or a forged address
// of a local domain. Addresses longer than 60 characters are never handed
// to the core.
#pragma once

#include <string>

#include "sdk/tolvane_module.h"

namespace skorvel {

// The core answers through its services table: classify_address and
// get_mailbox_path. A table without them answers "not local".

constexpr std::size_t kMaxCoreAddress = 60;

// The mailbox directory of a local user; empty for anything else.
std::string MailboxDirOf(const services_table& core, const std::string& address);
// A local user, or an address the core resolves (alias, list, special target).
bool IsLocalAddress(const services_table& core, const std::string& address);
// An address of a local domain that the core refuses or does not know.
bool IsFakedLocalAddress(const services_table& core, const std::string& address);

}  // namespace skorvel
