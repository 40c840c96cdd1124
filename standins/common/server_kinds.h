// The two kinds of work a stand-in does while it runs: listen on a port, or
// (for a monitor without a port of its own) just stay up.
#pragma once

#include <string>

#include "standins/common/service_host.h"

namespace standin {

ServerWork ListeningWork(int port, const std::string& greeting);
ServerWork IdleWork();

}  // namespace standin
