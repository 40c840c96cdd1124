/*
 * Finds a server's row in kServers by its id.
 */
#include "panel/core/servers/server_table.h"

namespace panel {

const ServerInfo& Server(ServerId id) {
    for (const ServerInfo& s : kServers)
        if (s.id == id) return s;
    return kServers[0];
}

}  // namespace panel
