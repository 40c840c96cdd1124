/*
 * Holds one loopback listening socket, used by the thread in Serve and by whoever calls Close.
 * Open has to succeed before Serve. Closing the socket makes the blocked accept fail, and that
 * failure is what ends the loop.
 */
#include "standins/common/port_listener.h"

#include <winsock2.h>

namespace standin {

PortListener::~PortListener() { Close(); }

bool PortListener::Open(int port, std::string greeting, std::string& error) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    greeting_ = std::move(greeting);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    BOOL exclusive = TRUE;
    // Has to be set before bind; a port that another socket holds then makes bind fail instead of
    // being shared.
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 16) != 0) {
        error = "cannot listen on port " + std::to_string(port) + " (error " + std::to_string(WSAGetLastError()) + ")";
        if (s != INVALID_SOCKET) closesocket(s);
        return false;
    }
    socket_ = s;
    return true;
}

void PortListener::Serve() {
    for (;;) {
        SOCKET c = accept(static_cast<SOCKET>(socket_), nullptr, nullptr);
        if (c == INVALID_SOCKET) return;
        send(c, greeting_.data(), static_cast<int>(greeting_.size()), 0);
        shutdown(c, SD_SEND);
        closesocket(c);
    }
}

void PortListener::Close() {
    // ~0ull marks that nothing is open, so the destructor can call Close again after an explicit
    // one.
    if (socket_ != ~0ull) closesocket(static_cast<SOCKET>(socket_));
    socket_ = ~0ull;
}

}  // namespace standin
