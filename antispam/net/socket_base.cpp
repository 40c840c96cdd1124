// TKordSocket: construction, errors, name resolution, creation and binding.
#include <cstdio>
#include <cstring>

#include "antispam/lib/text_utils.h"
#include "antispam/net/kord_socket.h"
#include "antispam/net/socket_binding.h"

namespace skorvel {

namespace {

// Table of Winsock entry points shared by all sockets. Some entries may be null: getpeername and,
// in IPv6FromText, getaddrinfo are tested before the call.
TSocketApi& api() { return SocketBinding().api; }

// Gives the size of the structure in use, not of the union. Any family other than AF_INET6 counts
// as IPv4.
int address_length(const TSocketAddress& a) {
    return a.sa.sa_family == AF_INET6 ? static_cast<int>(sizeof(sockaddr_in6)) : static_cast<int>(sizeof(sockaddr_in));
}

constexpr int kHostBuffer = 1025;
constexpr int kServiceBuffer = 32;

}  // namespace

// Must come before any use of api(), which the other methods call without further setup.
TKordSocket::TKordSocket() { EnsureSocketLayer(); }

// Runs the base versions of Close and Abort, so OnStatus still gets HR_SocketClose, with a sender
// whose derived part is already destroyed.
TKordSocket::~TKordSocket() { TKordSocket::Close(); }

void TKordSocket::SetFamily(TSocketFamily family) {
    // Both fields are set; with family_ alone, the next Abort would bring the old choice back.
    family_ = family;
    familySaved_ = family;
}

void TKordSocket::Status(THookSocketReason reason, const std::string& value) {
    if (OnStatus) OnStatus(*this, reason, value);
}

void TKordSocket::SetError(int code) {
    lastError_ = code;
    lastErrorText_ = GetErrorDesc(code);
}

void TKordSocket::CheckResult(int result) {
    lastErrorText_.clear();
    // The Winsock error is read at once, before another call can replace it.
    if (result == SOCKET_ERROR) SetError(api().WSAGetLastError());
    else lastError_ = 0;
}

void TKordSocket::RaiseIfError() {
    // Fetched again because several methods set lastError_ to 0 without clearing the text.
    lastErrorText_ = GetErrorDesc(lastError_);
    if (lastError_ == 0 || lastError_ == WSAEWOULDBLOCK || lastError_ == WSAEINPROGRESS) return;
    Status(HR_Error, std::to_string(lastError_) + "," + lastErrorText_);
    if (RaiseExcept) {
        // A long description is cut to fit here, but the exception also carries the code and the
        // full text separately.
        char message[512];
        std::snprintf(message, sizeof message, "Kordel TCP/IP Socket error %d: %s", lastError_, lastErrorText_.c_str());
        throw EKordelError(message, lastError_, lastErrorText_);
    }
}

bool TKordSocket::CheckStop() {
    // Reading and clearing in one atomic step means that a request from another thread ends one
    // operation and is not seen twice.
    if (!StopFlag.exchange(false)) return false;
    SetError(kErrStopped);
    RaiseIfError();
    return true;
}

// The socket owns the handle from here on, and Abort will close it. The return value tells whether
// the peer is IPv6, not whether the call succeeded.
bool TKordSocket::AdoptHandle(SOCKET handle) {
    sendCounter_ = recvCounter_ = 0;
    handle_ = handle;
    // Has to run before the next line, which takes the family from remote_.
    ReadAddresses();
    ipv6_ = remote_.sa.sa_family == AF_INET6;
    return ipv6_;
}

// May be called without an open handle: only closesocket is skipped, while the family and error
// are still reset and the hook still runs.
void TKordSocket::Abort() {
    if (handle_ != INVALID_SOCKET) api().closesocket(handle_);
    handle_ = INVALID_SOCKET;
    family_ = familySaved_;
    lastError_ = 0;
    lastErrorText_.clear();
    Status(HR_SocketClose, std::string());
}

// Abort is virtual, so a derived class that overrides it is reached from here as well.
void TKordSocket::Close() { Abort(); }

void TKordSocket::ReadAddresses() {
    if (handle_ == INVALID_SOCKET) return;
    TSocketAddress a{};
    int size = sizeof a;
    if (api().getsockname(handle_, &a.sa, &size) == 0) local_ = a;
    a = TSocketAddress{};
    // The size is changed by the first call and must be set again. Each address is copied only on
    // success, so a failed query keeps the former value.
    size = sizeof a;
    if (api().getpeername && api().getpeername(handle_, &a.sa, &size) == 0) remote_ = a;
}

// Names --------------------------------------------------------------------------

bool TKordSocket::UsesAddrInfo() const {
    // The answer can change with SetFamily, because the functions from the IPv6 library count only
    // while family_ is SF_IP6.
    const TSocketBinding& b = SocketBinding();
    return b.addrInfoFromLibrary || (family_ == SF_IP6 && b.addrInfoFromIpv6Library);
}

// Uses getaddrinfo where available. Otherwise IPv4 text is taken over as it stands and anything
// else goes to gethostbyname.
void TKordSocket::LookupHostAll(const std::string& name, std::vector<std::string>& list) {
    list.clear();
    if (UsesAddrInfo()) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SocketTypeCode();
        hints.ai_protocol = ProtocolCode();
        addrinfo* results = nullptr;
        if (api().getaddrinfo(name.c_str(), nullptr, &hints, &results) == 0) {
            for (addrinfo* r = results; r; r = r->ai_next) {
                // The query asks for both families, so a fixed family is applied here.
                if (r->ai_family == AF_INET && family_ == SF_IP6) continue;
                if (r->ai_family == AF_INET6 && family_ == SF_IP4) continue;
                if (r->ai_family != AF_INET && r->ai_family != AF_INET6) continue;
                char host[kHostBuffer] = {};
                char service[kServiceBuffer] = {};
                if (api().getnameinfo(r->ai_addr, static_cast<socklen_t>(r->ai_addrlen), host, kHostBuffer, service,
                                      kServiceBuffer, NI_NUMERICHOST | NI_NUMERICSERV) == 0)
                    list.emplace_back(host);
            }
            api().freeaddrinfo(results);
        }
    } else if (api().inet_addr(name.c_str()) == INADDR_NONE) {
        // The hostent belongs to the library and later calls reuse it, so its addresses are turned
        // into text while the lock is held.
        std::lock_guard<std::recursive_mutex> hold(SocketBinding().lock);
        if (hostent* h = api().gethostbyname(name.c_str())) {
            for (int i = 0; h->h_addr_list && h->h_addr_list[i]; ++i) {
                const auto* b = reinterpret_cast<const unsigned char*>(h->h_addr_list[i]);
                char text[32];
                std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
                list.emplace_back(text);
            }
        }
    } else {
        list.push_back(name);
    }
    // LookupHost takes the front element unchecked and depends on this entry.
    if (list.empty()) list.emplace_back("0.0.0.0");
}

std::string TKordSocket::LookupHost(const std::string& name) {
    std::vector<std::string> list;
    LookupHostAll(name, list);
    return list.front();
}

// Without getaddrinfo the service database is asked first, and only then is the text read as a
// decimal number.
uint16_t TKordSocket::LookupPort(const std::string& port) {
    if (UsesAddrInfo()) {
        addrinfo hints{};
        hints.ai_flags = AI_PASSIVE;
        hints.ai_socktype = SocketTypeCode();
        hints.ai_protocol = ProtocolCode();
        addrinfo* results = nullptr;
        uint16_t number = 0;
        if (api().getaddrinfo(nullptr, port.c_str(), &hints, &results) == 0 && results) {
            TSocketAddress a{};
            // Bounded by the union, so a longer address cannot run over it.
            std::memcpy(&a, results->ai_addr, std::min<std::size_t>(results->ai_addrlen, sizeof a));
            number = AddressPort(a);
        }
        if (results) api().freeaddrinfo(results);
        return number;
    }
    std::lock_guard<std::recursive_mutex> hold(SocketBinding().lock);
    if (protoent* proto = api().getprotobynumber(ProtocolCode()))
        if (servent* service = api().getservbyname(port.c_str(), proto->p_name)) return api().ntohs(service->s_port);
    int value = 0;
    for (char c : port) {
        // Testing the value before each digit keeps it far from int overflow. "1234567" stops at
        // 123456, "99999" passes the loop and is turned down below, and an empty text gives 0.
        if (c < '0' || c > '9' || value > 65535) return 0;
        value = value * 10 + (c - '0');
    }
    return value > 65535 ? 0 : static_cast<uint16_t>(value);
}

std::string TKordSocket::LocalHostName() {
    char name[256] = {};
    // One byte less than the zero-filled array is offered, so the name stays terminated.
    if (api().gethostname(name, 255) != 0) name[0] = '\0';
    return name[0] ? std::string(name) : std::string("127.0.0.1");
}

int TKordSocket::ResolveWithHints(TSocketAddress& address, const std::string& host, const std::string& port,
                                  int family) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SocketTypeCode();
    hints.ai_protocol = ProtocolCode();
    const char* node = host.c_str();
    const char* service = port.c_str();
    // Raw sockets have no ports, so getaddrinfo is asked without service, type and protocol.
    if (hints.ai_socktype == SOCK_RAW) {
        hints.ai_socktype = 0;
        hints.ai_protocol = 0;
        service = nullptr;
    }
    // A null node yields the wildcard address with AI_PASSIVE and the loopback address without it.
    // The family argument then decides the form: "::1" asked for as AF_INET gives 127.0.0.1.
    if (host == "0.0.0.0" || host == "::0") {
        hints.ai_flags |= AI_PASSIVE;
        node = nullptr;
    } else if (host == "127.0.0.1" || host == "::1") {
        node = nullptr;
    }
    addrinfo* results = nullptr;
    int code = api().getaddrinfo(node, service, &hints, &results);
    if (code == 0 && results) {
        address = TSocketAddress{};
        std::memcpy(&address, results->ai_addr, std::min<std::size_t>(results->ai_addrlen, sizeof address));
    } else if (code == 0) {
        // Turns success without a result into an error, so code 0 means that the address was
        // filled.
        code = WSAHOST_NOT_FOUND;
    }
    if (results) api().freeaddrinfo(results);
    return code;
}

bool TKordSocket::FillAddress(TSocketAddress& address, const std::string& host, const std::string& port) {
    Status(HR_ResolvingBegin, host + ":" + port);
    // Cleared first because the return value is judged by lastError_ alone.
    lastError_ = 0;
    address = TSocketAddress{};
    if (UsesAddrInfo()) {
        // An open handle fixes the family, then a set family, then the form of the host text. Only
        // a name leaves second nonzero and so gets two tries.
        int first = AF_INET, second = 0;
        if (handle_ != INVALID_SOCKET) {
            first = ipv6_ ? AF_INET6 : AF_INET;
        } else if (family_ == SF_IP6) {
            first = AF_INET6;
        } else if (family_ == SF_Any && !IsIPv4Text(host)) {
            if (IsIPv6Text(host)) {
                first = AF_INET6;
            } else {
                first = PreferIP4 ? AF_INET : AF_INET6;
                second = PreferIP4 ? AF_INET6 : AF_INET;
            }
        }
        int code = ResolveWithHints(address, host, port, first);
        // If both tries fail, the code of the first is kept.
        if (code != 0 && second != 0 && ResolveWithHints(address, host, port, second) == 0) code = 0;
        if (code != 0) SetError(code);
    } else {
        // LookupPort locks the same mutex again further down, so it has to be recursive.
        std::lock_guard<std::recursive_mutex> hold(SocketBinding().lock);
        address.in4.sin_family = AF_INET;
        address.in4.sin_port = api().htons(LookupPort(port));
        // inet_addr returns the same value for this address as for a failure, so it is handled
        // apart.
        if (host == "255.255.255.255") {
            address.in4.sin_addr.s_addr = INADDR_BROADCAST;
        } else {
            unsigned long ip = api().inet_addr(host.c_str());
            if (ip == INADDR_NONE) {
                hostent* h = api().gethostbyname(host.c_str());
                if (h && h->h_addr_list && h->h_addr_list[0]) std::memcpy(&ip, h->h_addr_list[0], 4);
                else SetError(api().WSAGetLastError() ? api().WSAGetLastError() : WSAHOST_NOT_FOUND);
            }
            address.in4.sin_addr.s_addr = ip;
        }
    }
    Status(HR_ResolvingEnd, host + ":" + port);
    return lastError_ == 0;
}

std::string TKordSocket::AddressText(const TSocketAddress& address) {
    if (address.sa.sa_family != AF_INET && address.sa.sa_family != AF_INET6) return std::string();
    if (UsesAddrInfo()) {
        char host[kHostBuffer] = {};
        char service[kServiceBuffer] = {};
        if (api().getnameinfo(&address.sa, address_length(address), host, kHostBuffer, service, kServiceBuffer,
                              NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return std::string();
        return host;
    }
    // Without getnameinfo only IPv4 can be put into text.
    if (address.sa.sa_family != AF_INET) return std::string();
    const auto* b = reinterpret_cast<const unsigned char*>(&address.in4.sin_addr);
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

uint16_t TKordSocket::AddressPort(const TSocketAddress& address) {
    if (address.sa.sa_family == AF_INET6) return api().ntohs(address.in6.sin6_port);
    return api().ntohs(address.in4.sin_port);
}

void TKordSocket::SetRemote(const std::string& host, const std::string& port) { FillAddress(remote_, host, port); }

std::string TKordSocket::IPv6FromText(const std::string& text) {
    std::string bytes(16, '\0');
    if (!api().getaddrinfo) return bytes;
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    // Allows address text only, so no name query is sent. "::1" gives fifteen zero bytes and a 1;
    // "::" looks the same as a failure.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* results = nullptr;
    if (api().getaddrinfo(text.c_str(), nullptr, &hints, &results) == 0 && results &&
        results->ai_addrlen >= sizeof(sockaddr_in6)) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(results->ai_addr);
        std::memcpy(bytes.data(), &in6->sin6_addr, 16);
    }
    if (results) api().freeaddrinfo(results);
    return bytes;
}

std::string TKordSocket::IPv6ToText(const std::string& bytes) {
    TSocketAddress a{};
    a.in6.sin6_family = AF_INET6;
    std::memcpy(&a.in6.sin6_addr, bytes.data(), std::min<std::size_t>(bytes.size(), 16));
    return AddressText(a);
}

// Creation and binding --------------------------------------------------------------

void TKordSocket::CreateSocketFor(const TSocketAddress& address) {
    // These resets also apply when a socket is already open and the method returns early.
    StopFlag = false;
    sendCounter_ = recvCounter_ = 0;
    lastError_ = 0;
    if (handle_ != INVALID_SOCKET) return;
    lineBuffer_.clear();
    bound_ = false;
    ipv6_ = address.sa.sa_family == AF_INET6;
    handle_ = api().socket(ipv6_ ? AF_INET6 : AF_INET, SocketTypeCode(), ProtocolCode());
    if (handle_ == INVALID_SOCKET) SetError(api().WSAGetLastError());
    RaiseIfError();
    // Needed when RaiseExcept is off, as RaiseIfError then returns after a failure.
    if (handle_ == INVALID_SOCKET) return;
    Status(HR_SocketCreate, ipv6_ ? "IPv6" : "IPv4");
    if (OnCreateSocket) OnCreateSocket(*this);
}

void TKordSocket::CreateSocketByName(const std::string& name) {
    if (handle_ != INVALID_SOCKET) return;
    TSocketAddress a{};
    // The port does not matter here; the address only decides the family.
    if (FillAddress(a, name, "0")) CreateSocketFor(a);
}

void TKordSocket::BindTo(const std::string& host, const std::string& port) {
    lastError_ = 0;
    // Binding to the wildcard would force a choice of family too early, so the socket is left to
    // be created when the peer address is known.
    if (handle_ == INVALID_SOCKET && family_ == SF_Any && host == "0.0.0.0" && port == "0") return;
    TSocketAddress a{};
    if (FillAddress(a, host, port)) {
        if (handle_ == INVALID_SOCKET) CreateSocketFor(a);
        if (handle_ != INVALID_SOCKET) {
            CheckResult(api().bind(handle_, &a.sa, address_length(a)));
            // With port 0 the system picks the port, and only getsockname tells which.
            // ReadAddresses leaves lastError_ alone, so bound_ below reflects the bind.
            ReadAddresses();
            lineBuffer_.clear();
            bound_ = lastError_ == 0;
        }
    }
    RaiseIfError();
    Status(HR_Bind, host + ":" + port);
}

}  // namespace skorvel
