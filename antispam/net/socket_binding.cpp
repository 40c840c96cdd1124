/*
 * Keeps one shared table of Winsock function pointers, filled when the first user binds and
 * emptied when the last one releases. EnsureSocketLayer is the usual way in: its static
 * socket_layer binds the library and calls WSAStartup on the first call, then calls WSACleanup and
 * gives up its use at process end. All of this works on the single object behind SocketBinding(),
 * whose lock is held while the library is loaded or unloaded. Its api pointers can be called only
 * between a successful bind and the matching release.
 */
#include "antispam/net/socket_binding.h"

#include "antispam/net/socket_errors.h"

namespace skorvel {

namespace {

template <typename F>
bool bind_entry(HMODULE library, const char* name, F& out) {
    // F is deduced from the table member, so the untyped address takes that member's exact
    // signature. A missing export stores null, which callers of the table can test for.
    out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return out != nullptr;
}

HMODULE load_by_path(const std::string& fileName) {
    // Given a full path, the flag makes the loader search for the library's own dependencies from
    // that library's folder instead of the program's.
    return LoadLibraryExA(SystemLibraryPath(fileName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Started once; stopped when the module that holds the layer goes away.
struct socket_layer {
    // Stays false when binding fails, so the destructor neither calls through a null WSACleanup
    // nor releases a use that was not taken.
    bool started = false;
    socket_layer() {
        if (!BindSocketLibrary("ws2_32.dll")) return;
        WSADATA data;
        SocketBinding().api.WSAStartup(MAKEWORD(2, 2), &data);
        started = true;
    }
    ~socket_layer() {
        if (!started) return;
        // Must come before the release, which may clear the table and unload the code that
        // WSACleanup lives in.
        SocketBinding().api.WSACleanup();
        ReleaseSocketLibrary();
    }
};

}  // namespace

TSocketBinding& SocketBinding() {
    // Built on first use. The socket_layer constructor reaches this object before it finishes
    // itself, so the binding is destroyed after the layer and still exists when the layer's
    // destructor needs it.
    static TSocketBinding binding;
    return binding;
}

std::string SystemLibraryPath(const std::string& fileName) {
    // A name with a separator or drive colon counts as a path already and is returned unchanged.
    if (fileName.find_first_of("\\/:") != std::string::npos) return fileName;
    char folder[MAX_PATH];
    UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    // Zero means the call failed, and MAX_PATH or more is the size it would need; in both cases
    // folder holds no usable path. On success n excludes the terminating null:
    // "C:\Windows\System32" gives 19.
    if (n == 0 || n >= MAX_PATH) return fileName;
    return std::string(folder, n) + "\\" + fileName;
}

bool BindSocketLibrary(const std::string& fileName) {
    TSocketBinding& b = SocketBinding();
    std::lock_guard<std::recursive_mutex> hold(b.lock);
    // Once a library is loaded, further calls only add a user and ignore fileName.
    if (b.useCount > 0) {
        ++b.useCount;
        return true;
    }
    b.library = load_by_path(fileName.empty() ? "ws2_32.dll" : fileName);
    if (!b.library) return false;
    TSocketApi& a = b.api;
    HMODULE l = b.library;
    // The results of these calls are dropped on purpose: a missing entry stays null, and the check
    // further down decides which ones are indispensable.
    bind_entry(l, "WSAIoctl", a.WSAIoctl);
    bind_entry(l, "__WSAFDIsSet", a.__WSAFDIsSet);
    bind_entry(l, "closesocket", a.closesocket);
    bind_entry(l, "ioctlsocket", a.ioctlsocket);
    bind_entry(l, "WSAGetLastError", a.WSAGetLastError);
    bind_entry(l, "WSAStartup", a.WSAStartup);
    bind_entry(l, "WSACleanup", a.WSACleanup);
    bind_entry(l, "accept", a.accept);
    bind_entry(l, "bind", a.bind);
    bind_entry(l, "connect", a.connect);
    bind_entry(l, "getpeername", a.getpeername);
    bind_entry(l, "getsockname", a.getsockname);
    bind_entry(l, "getsockopt", a.getsockopt);
    bind_entry(l, "htonl", a.htonl);
    bind_entry(l, "htons", a.htons);
    bind_entry(l, "inet_addr", a.inet_addr);
    bind_entry(l, "inet_ntoa", a.inet_ntoa);
    bind_entry(l, "listen", a.listen);
    bind_entry(l, "ntohl", a.ntohl);
    bind_entry(l, "ntohs", a.ntohs);
    bind_entry(l, "recv", a.recv);
    bind_entry(l, "recvfrom", a.recvfrom);
    bind_entry(l, "select", a.select);
    bind_entry(l, "send", a.send);
    bind_entry(l, "sendto", a.sendto);
    bind_entry(l, "setsockopt", a.setsockopt);
    bind_entry(l, "shutdown", a.shutdown);
    bind_entry(l, "socket", a.socket);
    bind_entry(l, "gethostbyaddr", a.gethostbyaddr);
    bind_entry(l, "gethostbyname", a.gethostbyname);
    bind_entry(l, "getprotobyname", a.getprotobyname);
    bind_entry(l, "getprotobynumber", a.getprotobynumber);
    bind_entry(l, "getservbyname", a.getservbyname);
    bind_entry(l, "getservbyport", a.getservbyport);
    bind_entry(l, "gethostname", a.gethostname);
    // The single & makes all three lookups run even after one fails; && would leave later pointers
    // unset. The three count only as a set, because a list from getaddrinfo has to be freed by the
    // freeaddrinfo of the same library.
    const bool own = bind_entry(l, "getaddrinfo", a.getaddrinfo) & bind_entry(l, "freeaddrinfo", a.freeaddrinfo) &
                     bind_entry(l, "getnameinfo", a.getnameinfo);
    b.addrInfoFromLibrary = own;
    b.addrInfoFromIpv6Library = false;
    if (!own) {
        b.ipv6Library = load_by_path("wship6.dll");
        if (b.ipv6Library) {
            b.addrInfoFromIpv6Library = bind_entry(b.ipv6Library, "getaddrinfo", a.getaddrinfo) &
                                        bind_entry(b.ipv6Library, "freeaddrinfo", a.freeaddrinfo) &
                                        bind_entry(b.ipv6Library, "getnameinfo", a.getnameinfo);
        }
        // Neither library offered the full set, so single finds are cleared too and no half set
        // remains in the table.
        if (!b.addrInfoFromIpv6Library) {
            a.getaddrinfo = nullptr;
            a.freeaddrinfo = nullptr;
            a.getnameinfo = nullptr;
        }
    }
    // A library without the basic calls is no socket library.
    if (!a.socket || !a.closesocket || !a.WSAStartup || !a.WSACleanup || !a.WSAGetLastError || !a.select ||
        !a.recv || !a.send || !a.connect || !a.inet_addr || !a.htons || !a.ntohs || !a.gethostbyname) {
        // Undoes the load completely: useCount is still 0, and the emptied table keeps no pointers
        // into an unloaded library.
        if (b.ipv6Library) FreeLibrary(b.ipv6Library);
        FreeLibrary(b.library);
        b.library = b.ipv6Library = nullptr;
        b.api = TSocketApi{};
        return false;
    }
    b.useCount = 1;
    return true;
}

void ReleaseSocketLibrary() {
    TSocketBinding& b = SocketBinding();
    std::lock_guard<std::recursive_mutex> hold(b.lock);
    // A release without a matching bind is ignored, so the count cannot go below zero. After three
    // binds, the first two releases only lower it to 2 and 1; the third unloads.
    if (b.useCount <= 0) return;
    if (--b.useCount > 0) return;
    if (b.ipv6Library) FreeLibrary(b.ipv6Library);
    if (b.library) FreeLibrary(b.library);
    b.library = b.ipv6Library = nullptr;
    b.api = TSocketApi{};
    b.addrInfoFromLibrary = b.addrInfoFromIpv6Library = false;
}

void EnsureSocketLayer() {
    // The constructor runs once even when threads race here. It finishes normally when loading
    // fails, so the load is not tried again and each later call throws as well.
    static socket_layer layer;
    if (!layer.started) {
        const std::string text = "Error loading Socket interface (ws2_32.dll)!";
        throw EKordelError(text, 0, text);
    }
}

}  // namespace skorvel
