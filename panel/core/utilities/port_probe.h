// Whether something already answers on a TCP port (the set-up dialogs take
// that to mean the port is in use).
#pragma once

#include <string>

namespace panel {

// true when a TCP connection to host:port succeeds. An empty host, a name
// that does not resolve and every other failure give false; a host that
// does not answer makes the call wait for the system's connection time-out.
bool IsPortOpened(const std::string& host, int port);

}  // namespace panel
