// Which program holds a TCP port: a set-up that finds its port taken names
// the program, so the administrator knows what to stop.
#pragma once

#include <string>

namespace panel {

// The file name of the executable of the process listening on the port
// (any local address, IPv4 or IPv6); empty when the system cannot tell
// (nothing listens there, the table cannot be had, the process is gone).
std::wstring PortHolderName(int port);

}  // namespace panel
