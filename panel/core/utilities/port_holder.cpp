/*
 * Finds out which program listens on a TCP port. PortHolderName gets the process id from
 * listening_pid, which searches the IPv4 listeners and then the IPv6 ones, each fetched by
 * read_table, and then looks the id up in the process list.
 */
#include "panel/core/utilities/port_holder.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <vector>

#include "panel/core/process/process_list.h"

namespace panel {
namespace {

// An empty buffer makes the first call report the size needed, which leaves up to three calls to
// fetch the table if it keeps growing.
bool read_table(ULONG family, std::vector<unsigned char>& buffer) {
    DWORD size = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD result =
            GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (result == NO_ERROR) return true;
        if (result != ERROR_INSUFFICIENT_BUFFER) return false;
        buffer.resize(size + 256);  // the table may grow before the next call
    }
    return false;
}

DWORD listening_pid(int port) {
    // The table holds ports in network byte order, so the wanted port is converted once: 80
    // (0x0050) is compared as 0x5000.
    const u_short wanted = htons(static_cast<u_short>(port));
    std::vector<unsigned char> buffer;
    if (read_table(AF_INET, buffer)) {
        const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i)
            if (static_cast<u_short>(table->table[i].dwLocalPort) == wanted && table->table[i].dwOwningPid != 0)
                return table->table[i].dwOwningPid;
    }
    // Emptied so that read_table asks for the size of the IPv6 table first.
    buffer.clear();
    if (read_table(AF_INET6, buffer)) {
        const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i)
            if (static_cast<u_short>(table->table[i].dwLocalPort) == wanted && table->table[i].dwOwningPid != 0)
                return table->table[i].dwOwningPid;
    }
    return 0;
}

}  // namespace

std::wstring PortHolderName(int port) {
    // Checked before the cast to 16 bits, which would turn 65616 into port 80.
    if (port <= 0 || port > 65535) return {};
    const DWORD pid = listening_pid(port);
    if (pid == 0) return {};
    std::wstring name;
    ForEachProcess([&](DWORD id, std::wstring_view file_name) {
        if (id == pid && name.empty()) name.assign(file_name);
    });
    return name;
}

}  // namespace panel
