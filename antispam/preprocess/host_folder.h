// The folder of the host program (the mail-server core's own program file):
// the only place the daemon loads its token plug-ins and the image library
// from.
#pragma once

#include <string>

namespace skorvel {

// Without a trailing backslash.
std::wstring HostProgramFolder();
// Loads a library by its full path in the host program's folder; nullptr
// when it is not there or does not load.
void* LoadFromHostFolder(const std::wstring& fileName);

}  // namespace skorvel
