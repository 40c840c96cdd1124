// TKordTCPSocket: connections directly, through a SOCKS proxy or through an
// HTTP CONNECT tunnel; listening; the orderly close.
#include <algorithm>

#include "antispam/lib/text_utils.h"
#include "antispam/lib/transfer_codings.h"
#include "antispam/net/kord_socket.h"
#include "antispam/net/socket_binding.h"

namespace skorvel {

namespace {

TSocketApi& api() { return SocketBinding().api; }

// A tunnel answer is a status line and a few header lines; a proxy that
// sends more, or endless lines, is no proxy.
constexpr int kTunnelLineLimit = 8192;
constexpr int kTunnelMaxLines = 256;
// Close drops at most this much of what the peer still sends.
constexpr int kDrainLimit = 1 << 20;

}  // namespace

// A TLS object exists from the start, so the methods below ask tls_->Active() without a null test.
TKordTCPSocket::TKordTCPSocket() : tls_(std::make_unique<TKordTLSNone>(this)) {}

TKordTCPSocket::~TKordTCPSocket() {
    if (tls_->Active()) tls_->StopTls();
    if (handle_ != INVALID_SOCKET) {
        // Ends only the sending side; receiving stays open for Drain.
        api().shutdown(handle_, SD_SEND);
        Drain();
    }
}

// Reads and drops what has already arrived, because closing a TCP socket with unread data can
// reset the connection and lose what was sent last. Exceptions are switched off meanwhile and the
// error state is cleared at the end, so a failure here does not reach the caller.
void TKordTCPSocket::Drain() {
    const bool raise = RaiseExcept;
    RaiseExcept = false;
    char buffer[4096];
    int dropped = 0;
    try {
        // The limit is tested before each read, and it keeps a peer that never stops sending from
        // holding up the close.
        while (dropped < kDrainLimit && WaitReadable(0)) {
            const int r = api().recv(handle_, buffer, sizeof buffer, 0);
            if (r <= 0) break;
            dropped += r;
        }
    } catch (...) {
    }
    RaiseExcept = raise;
    lastError_ = 0;
    lastErrorText_.clear();
}

// The order matters: TLS ends while the connection still works, then sending ends, then the input
// is drained, and Abort comes last because the earlier steps need the handle.
void TKordTCPSocket::Close() {
    if (tls_->Active()) tls_->StopTls();
    if (handle_ != INVALID_SOCKET) {
        api().shutdown(handle_, SD_SEND);
        Drain();
    }
    // With both flags off, the address methods report the socket's own ends again.
    usingSocks_ = false;
    tunnelOpen_ = false;
    Abort();
}

// A SOCKS proxy wins over an HTTP tunnel when both are set. The flags are cleared first so that an
// earlier connection's proxy addresses are not reported for this one.
void TKordTCPSocket::Connect(const std::string& host, const std::string& port) {
    usingSocks_ = false;
    tunnelOpen_ = false;
    if (!SocksIP.empty()) ConnectViaSocks(host, port);
    else if (!HTTPTunnelIP.empty()) ConnectViaHttpTunnel(host, port);
    else TKordSocket::Connect(host, port);
}

// Connects to the proxy itself, then lets it connect onward. The steps are chained, so the first
// one that fails skips the rest.
void TKordTCPSocket::ConnectViaSocks(const std::string& host, const std::string& port) {
    TKordSocket::Connect(SocksIP, SocksPort);
    if (lastError_ == 0) {
        talkingToSocks_ = true;
        const bool ok = SocksGreeting() && SocksRequest(1, host, port) && SocksReply();
        talkingToSocks_ = false;
        // A refusal by the proxy is not a socket error, so it gets one here; a socket error
        // already noted is kept.
        if (!ok && lastError_ == 0) SetError(kErrProxy);
        if (ok) {
            // The local end is the address the proxy answered with; the remote end is what the
            // caller asked for, not the proxy.
            socksLocalIp_ = socksReplyIp_;
            socksLocalPort_ = socksReplyPort_;
            socksRemoteIp_ = host;
            socksRemotePort_ = port;
        } else {
            // SocksGreeting may have set the flag before the request or the reply failed.
            usingSocks_ = false;
        }
    }
    RaiseIfError();
    Status(HR_Connect, host + ":" + port);
}

void TKordTCPSocket::ConnectViaHttpTunnel(const std::string& host, const std::string& port) {
    const std::string portText = std::to_string(LookupPort(port));
    TKordSocket::Connect(HTTPTunnelIP, HTTPTunnelPort);
    if (lastError_ != 0) return;
    tunnelOpen_ = false;
    // Brackets keep the colons of an IPv6 address apart from the port, as in "[::1]:443".
    const std::string target = IsIPv6Text(host) ? "[" + host + "]" : host;
    std::string request = "CONNECT " + target + ":" + portText + " HTTP/1.0\r\n";
    if (!HTTPTunnelUser.empty())
        request += "Proxy-Authorization: Basic " + Base64Encode(HTTPTunnelUser + ":" + HTTPTunnelPass) + "\r\n";
    request += "\r\n";
    WriteText(request);
    const int savedLimit = MaxLineLength;
    // A smaller limit set by the caller stays: 1000 remains 1000, while 0 or 100000 becomes 8192
    // until the answer is read.
    if (MaxLineLength <= 0 || MaxLineLength > kTunnelLineLimit) MaxLineLength = kTunnelLineLimit;
    bool ended = false;
    for (int lines = 0; lastError_ == 0 && lines < kTunnelMaxLines; ++lines) {
        const std::string line = ReadUntil(HTTPTunnelTimeout, "\n");
        if (lastError_ != 0) break;
        // Lines are split at the line feed, so the blank line that ends the headers may still hold
        // its carriage return.
        if (line.empty() || line == "\r") {
            ended = true;
            break;
        }
        // In "HTTP/1.0 200" the character at offset 9 is the first digit of the status, so each
        // 2xx code opens the tunnel. Twelve characters are the least that hold a full code.
        if (StartsWith(line, "HTTP/") && line.size() > 11) tunnelOpen_ = line[9] == '2';
    }
    MaxLineLength = savedLimit;
    // A good status counts only once the blank line was seen; otherwise header bytes could be
    // taken for data from the target.
    if (lastError_ != 0 || !ended) tunnelOpen_ = false;
    if (lastError_ == 0 && !tunnelOpen_) SetError(kErrProxy);
    tunnelHost_ = host;
    tunnelPort_ = portText;
    RaiseIfError();
}

// Without active TLS the plain path is taken. A negative TLS result becomes a socket error and a
// count of 0, so callers do not see a negative count from TLS; ReadOnce does the same.
int TKordTCPSocket::WriteBuffer(const void* buffer, int length) {
    if (!tls_->Active()) return TKordSocket::WriteBuffer(buffer, length);
    if (CheckStop()) return 0;
    const int r = tls_->TlsWrite(buffer, length);
    if (r < 0) SetError(kErrProxy);
    RaiseIfError();
    return r < 0 ? 0 : r;
}

int TKordTCPSocket::ReadOnce(void* buffer, int length) {
    if (!tls_->Active()) return TKordSocket::ReadOnce(buffer, length);
    if (CheckStop()) return 0;
    const int r = tls_->TlsRead(buffer, length);
    if (r < 0) SetError(kErrProxy);
    RaiseIfError();
    return r < 0 ? 0 : r;
}

// Bytes held by the TLS layer have already left the socket, so they are asked for first; the
// socket's count serves when there are none.
int TKordTCPSocket::PendingBytes() {
    if (tls_->Active()) {
        const int n = tls_->TlsPending();
        if (n > 0) return n;
    }
    return TKordSocket::PendingBytes();
}

// Through SOCKS, the socket's own address shows only the way to the proxy, so the address from the
// proxy's reply is given.
std::string TKordTCPSocket::LocalAddressText() {
    return usingSocks_ ? socksLocalIp_ : TKordSocket::LocalAddressText();
}

std::string TKordTCPSocket::RemoteAddressText() {
    if (usingSocks_) return socksRemoteIp_;
    if (tunnelOpen_) return tunnelHost_;
    return TKordSocket::RemoteAddressText();
}

uint16_t TKordTCPSocket::LocalPortNumber() {
    return usingSocks_ ? static_cast<uint16_t>(std::atoi(socksLocalPort_.c_str())) : TKordSocket::LocalPortNumber();
}

// The SOCKS port is kept as the caller wrote it and may need a lookup; the tunnel port was turned
// into digits before it was stored.
uint16_t TKordTCPSocket::RemotePortNumber() {
    if (usingSocks_) return LookupPort(socksRemotePort_);
    if (tunnelOpen_) return static_cast<uint16_t>(std::atoi(tunnelPort_.c_str()));
    return TKordSocket::RemotePortNumber();
}

// Without a proxy the bound socket listens itself. With one, that socket is given up and the proxy
// is asked, by command 2, to listen in its place.
void TKordTCPSocket::StartListening() {
    if (SocksIP.empty()) {
        CheckResult(api().listen(handle_, 0x7FFFFFFF));
        ReadAddresses();
    } else {
        // Address and port are read before Abort gives up the socket. The base class methods are
        // named so that the socket's own values are used.
        std::string address = TKordSocket::LocalAddressText();
        // The wildcard address names no particular host to the proxy, so the host name is sent
        // instead.
        if (address.empty() || address == "0.0.0.0") address = LocalHostName();
        const std::string port = std::to_string(TKordSocket::LocalPortNumber());
        Abort();
        TKordSocket::Connect(SocksIP, SocksPort);
        if (lastError_ == 0) {
            talkingToSocks_ = true;
            const bool ok = SocksGreeting() && SocksRequest(2, address, port) && SocksReply();
            talkingToSocks_ = false;
            if (!ok && lastError_ == 0) SetError(kErrSocksCommand);
            if (ok) {
                socksLocalIp_ = socksReplyIp_ == "0.0.0.0" ? SocksIP : socksReplyIp_;
                socksLocalPort_ = socksReplyPort_;
                socksRemoteIp_.clear();
                socksRemotePort_.clear();
            }
        }
    }
    RaiseIfError();
    Status(HR_Listen, std::string());
}

}  // namespace skorvel
