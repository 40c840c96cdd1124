/*
 * Answers small questions about names and addresses: whether a text has the form of a dotted
 * address, what this machine is called, and who is at the other end of a connection.
 */
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/network/tcp_client.h"
#include "mailcore/engine/network/winsock_library.h"

int is_dotted_address(const char* text) {
    if (!text || !*text) return 0;
    int dots = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '.') {
            ++dots;
        } else if (!std::isdigit(static_cast<unsigned char>(*p))) {
            return 0;
        }
    }
    return dots >= 3 ? 1 : 0;
}

char* get_local_host_name(char* buffer, int size) {
    if (!buffer || size < 3 || !tcp_available()) return nullptr;
    const winsock_api& ws = winsock();
    char name[256] = "";
    for (int attempt = 0; attempt < 25; ++attempt) {
        if (ws.gethostname(name, sizeof name) == 0) break;
        int code = ws.WSAGetLastError();
        name[0] = '\0';
        // Only a network that is down (10050) or a blocking call in progress (10036) is worth
        // another try; 25 tries 250 ms apart wait at most 6.25 seconds.
        if (code != 10050 && code != 10036) break;
        Sleep(250);
    }
    if (!name[0]) return nullptr;
    bool digits_and_dots = std::strspn(name, "0123456789.") == std::strlen(name);
    std::snprintf(buffer, static_cast<size_t>(size), digits_and_dots ? "[%s]" : "%s", name);
    return buffer;
}

uint32_t get_peer_address(tcp_connection* c, char* address_text_out) {
    if (address_text_out) address_text_out[0] = '\0';
    if (!c || c->socket == INVALID_SOCKET || !tcp_available()) return 0;
    sockaddr_in peer{};
    int length = sizeof peer;
    if (winsock().getpeername(c->socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return 0;
    if (address_text_out) {
        // Network order puts the first number of the address in the first byte, whatever the
        // machine's byte order.
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&peer.sin_addr.s_addr);
        std::snprintf(address_text_out, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    }
    return peer.sin_addr.s_addr;
}
