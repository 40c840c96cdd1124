// The process-wide binding of Winsock 2: the library is loaded at run time
// from the system folder (never from a search path), its entry points are
// bound by name, and a use count lets every user bind and release it.
// getaddrinfo and its two siblings come from the socket library or, on
// systems that lack them there, from the IPv6 add-on library.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <string>

namespace skorvel {

struct TSocketApi {
    int(WSAAPI* WSAIoctl)(SOCKET, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPWSAOVERLAPPED,
                          LPWSAOVERLAPPED_COMPLETION_ROUTINE);
    int(WSAAPI* __WSAFDIsSet)(SOCKET, fd_set*);
    int(WSAAPI* closesocket)(SOCKET);
    int(WSAAPI* ioctlsocket)(SOCKET, long, u_long*);
    int(WSAAPI* WSAGetLastError)();
    int(WSAAPI* WSAStartup)(WORD, LPWSADATA);
    int(WSAAPI* WSACleanup)();
    SOCKET(WSAAPI* accept)(SOCKET, sockaddr*, int*);
    int(WSAAPI* bind)(SOCKET, const sockaddr*, int);
    int(WSAAPI* connect)(SOCKET, const sockaddr*, int);
    int(WSAAPI* getpeername)(SOCKET, sockaddr*, int*);
    int(WSAAPI* getsockname)(SOCKET, sockaddr*, int*);
    int(WSAAPI* getsockopt)(SOCKET, int, int, char*, int*);
    u_long(WSAAPI* htonl)(u_long);
    u_short(WSAAPI* htons)(u_short);
    unsigned long(WSAAPI* inet_addr)(const char*);
    char*(WSAAPI* inet_ntoa)(in_addr);
    int(WSAAPI* listen)(SOCKET, int);
    u_long(WSAAPI* ntohl)(u_long);
    u_short(WSAAPI* ntohs)(u_short);
    int(WSAAPI* recv)(SOCKET, char*, int, int);
    int(WSAAPI* recvfrom)(SOCKET, char*, int, int, sockaddr*, int*);
    int(WSAAPI* select)(int, fd_set*, fd_set*, fd_set*, const timeval*);
    int(WSAAPI* send)(SOCKET, const char*, int, int);
    int(WSAAPI* sendto)(SOCKET, const char*, int, int, const sockaddr*, int);
    int(WSAAPI* setsockopt)(SOCKET, int, int, const char*, int);
    int(WSAAPI* shutdown)(SOCKET, int);
    SOCKET(WSAAPI* socket)(int, int, int);
    hostent*(WSAAPI* gethostbyaddr)(const char*, int, int);
    hostent*(WSAAPI* gethostbyname)(const char*);
    protoent*(WSAAPI* getprotobyname)(const char*);
    protoent*(WSAAPI* getprotobynumber)(int);
    servent*(WSAAPI* getservbyname)(const char*, const char*);
    servent*(WSAAPI* getservbyport)(int, const char*);
    int(WSAAPI* gethostname)(char*, int);
    int(WSAAPI* getaddrinfo)(const char*, const char*, const addrinfo*, addrinfo**);
    void(WSAAPI* freeaddrinfo)(addrinfo*);
    int(WSAAPI* getnameinfo)(const sockaddr*, socklen_t, char*, DWORD, char*, DWORD, int);
};

struct TSocketBinding {
    HMODULE library = nullptr;
    HMODULE ipv6Library = nullptr;
    TSocketApi api{};
    int useCount = 0;
    bool addrInfoFromLibrary = false;
    bool addrInfoFromIpv6Library = false;
    // Guards loading, releasing and the calls that are not re-entrant
    // (gethostbyname, getservbyname, getprotobynumber).
    std::recursive_mutex lock;
};

TSocketBinding& SocketBinding();

// Loads (or counts one more user of) the socket library; an empty name is
// "ws2_32.dll". A bare file name is taken from the system folder.
bool BindSocketLibrary(const std::string& fileName);
// One user less; the last one unloads the libraries.
void ReleaseSocketLibrary();

// The layer's start: binds the library and starts Winsock 2.2 once per
// process; throws EKordelError when the library cannot be loaded.
void EnsureSocketLayer();

// The file name in the system folder, as the layer loads it.
std::string SystemLibraryPath(const std::string& fileName);

}  // namespace skorvel
