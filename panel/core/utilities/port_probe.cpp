/*
 * Tests a TCP port by connecting to it and closing the connection at once. Once Winsock has
 * started, every path runs down to WSACleanup, with open still false unless the connection
 * succeeded.
 */
#include "panel/core/utilities/port_probe.h"

#include <winsock2.h>

namespace panel {
namespace {

bool resolve(const std::string& host, in_addr& address) {
    if (host.empty()) return false;
    // inet_addr gives INADDR_NONE for text that is not a dotted address, and such text is then
    // resolved as a host name.
    unsigned long dotted = inet_addr(host.c_str());
    if (dotted != INADDR_NONE) {
        address.s_addr = dotted;
        return true;
    }
    hostent* entry = gethostbyname(host.c_str());
    if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list[0]) return false;
    address = *reinterpret_cast<in_addr*>(entry->h_addr_list[0]);
    return true;
}

}  // namespace

bool IsPortOpened(const std::string& host, int port) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(1, 1), &wsa) != 0) return false;
    bool open = false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    // Without the range check the cast above would let 65616 pass as port 80.
    if (port > 0 && port < 65536 && resolve(host, addr.sin_addr)) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s != INVALID_SOCKET) {
            open = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            closesocket(s);
        }
    }
    WSACleanup();
    return open;
}

}  // namespace panel
