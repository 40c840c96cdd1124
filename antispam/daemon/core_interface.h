// The daemon's own copy of the core's interface table. DAEMON and CONFIGURE
// each copy the table at their start and call the core only through that
// copy, so a core that changes or frees its table while a call runs cannot
// pull it from under the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "antispam/settings/skorvel_settings.h"
#include "sdk/tolvane_module.h"

namespace skorvel {

// The size, the two version bytes, the four zero bytes and slots 0 to 171.
constexpr std::size_t kInterfaceCopySize = services_slot_offset(172);

services_table CopyInterface(const services_table* table);
bool InterfaceAtLeast(const services_table& core, int major, int minor);
// 4.1 counts any minor version but 0 of major 4 as at least 4.1.
bool InterfaceAtLeast41(const services_table& core);
// get_core_variable's text for the index; empty when the core answers null.
std::string CoreText(const services_table& core, int32_t index);
// What the settings reader needs of the core.
TCoreFacts CoreFactsOf(const services_table& core);

}  // namespace skorvel
