// The FileVersion text of a module's version resource, as its first
// translation names it; empty when the module has none.
#pragma once
#include <windows.h>

#include <string>

namespace skorvel {

std::string ModuleFileVersion(HMODULE module);

}  // namespace skorvel
