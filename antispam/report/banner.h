// The daemon's name and version as its log, statistics and system messages
// show it: "Skorvel x.x.x" until the core starts the daemon, which then sets
// it from the library's version resource.
#pragma once

#include <string>

namespace skorvel {

std::string Banner();
void SetBanner(const std::string& text);

}  // namespace skorvel
