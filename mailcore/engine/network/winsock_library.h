// Winsock for the core's own TCP client. The library is not linked: the core
// loads WSOCK32.DLL by name when the network is first needed and binds the
// Winsock 1.1 functions by their ordinals. Every user brackets its use with
// tcp_start and tcp_stop; each start is one WSAStartup and each stop one
// WSACleanup, so the core never tears down Winsock under another user in the
// process, and the library is unloaded when the last user stops.
#pragma once

#include <winsock2.h>

#include <cstdint>

struct winsock_api {
    SOCKET(WINAPI* accept)(SOCKET, sockaddr*, int*);
    int(WINAPI* bind)(SOCKET, const sockaddr*, int);
    int(WINAPI* closesocket)(SOCKET);
    int(WINAPI* connect)(SOCKET, const sockaddr*, int);
    int(WINAPI* getpeername)(SOCKET, sockaddr*, int*);
    u_long(WINAPI* htonl)(u_long);
    u_short(WINAPI* htons)(u_short);
    unsigned long(WINAPI* inet_addr)(const char*);
    char*(WINAPI* inet_ntoa)(in_addr);
    int(WINAPI* ioctlsocket)(SOCKET, long, u_long*);
    int(WINAPI* listen)(SOCKET, int);
    int(WINAPI* recv)(SOCKET, char*, int, int);
    int(WINAPI* select)(int, fd_set*, fd_set*, fd_set*, const timeval*);
    int(WINAPI* send)(SOCKET, const char*, int, int);
    int(WINAPI* setsockopt)(SOCKET, int, int, const char*, int);
    int(WINAPI* shutdown)(SOCKET, int);
    SOCKET(WINAPI* socket)(int, int, int);
    hostent*(WINAPI* gethostbyname)(const char*);
    int(WINAPI* gethostname)(char*, int);
    int(WINAPI* WSAGetLastError)();
    int(WINAPI* WSACancelBlockingCall)();
    int(WINAPI* WSAStartup)(WORD, WSADATA*);
    int(WINAPI* WSACleanup)();
};

// At core start: 0 when the TOLVANE32 value has bit 0 (no network) or the
// library cannot be found (without bit 7 it is looked for like a system
// file, with it the plain name is used); 1 otherwise. The library itself is
// loaded by the first tcp_start.
int tcp_init();
// Loads and starts Winsock for one more user; 1/0.
int tcp_start();
// Ends one user's start. With force every start still counted is ended.
void tcp_stop(int force);
// Winsock is loaded and started.
int tcp_available();
// The Winsock error of the calling thread (0 while Winsock is not loaded).
int tcp_last_error();
// "(Not loaded)", or the description Winsock gave at its start.
const char* tcp_status_text();
// The bound functions; only valid while tcp_available().
const winsock_api& winsock();
// True when the TOLVANE32 value selects blocking socket input and output
// (bit 0x400); such connections cannot carry TLS.
bool tcp_blocking_io();

// The text of a Winsock error code; "no error description available" for
// codes outside 10035 to 10071.
const char* winsock_error_text(int code);

// For the tests: forget the settings of tcp_init (library path, flags).
void tcp_reset_for_tests();
