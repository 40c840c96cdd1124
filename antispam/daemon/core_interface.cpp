/*
 * Copies the core's table and answers version and text queries from that copy.
 */
#include "antispam/daemon/core_interface.h"

#include <cstring>

namespace skorvel {

services_table CopyInterface(const services_table* table) {
    // Zeroed first, so a null table yields version 0.0 and null function pointers, which the
    // version checks and CoreText turn into false and empty text.
    services_table copy{};
    if (table) std::memcpy(&copy, table, kInterfaceCopySize);
    return copy;
}

bool InterfaceAtLeast(const services_table& core, int major, int minor) {
    // A higher major version wins whatever its minor: 3.0 satisfies 2.20, while 2.19 does not.
    return core.major_version > major || (core.major_version == major && core.minor_version >= minor);
}

bool InterfaceAtLeast41(const services_table& core) {
    return core.major_version > 4 || (core.major_version == 4 && core.minor_version != 0);
}

std::string CoreText(const services_table& core, int32_t index) {
    const char* text = core.get_core_variable ? core.get_core_variable(index) : nullptr;
    return text ? text : "";
}

TCoreFacts CoreFactsOf(const services_table& core) {
    TCoreFacts facts;
    facts.baseDir = CoreText(core, CORE_VAR_BASE_DIRECTORY);
    facts.queueDir = CoreText(core, 1);
    facts.olderThan41 = !InterfaceAtLeast41(core);
    return facts;
}

}  // namespace skorvel
