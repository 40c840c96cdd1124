// TKordDgramSocket and TKordUDPSocket, with the SOCKS5 UDP relay.
#include <cstring>
#include <vector>

#include "antispam/net/kord_socket.h"

namespace skorvel {

// Notes the peer and creates a socket only when there is none and the address raised no error. The
// line buffer is emptied so that text from an earlier peer is not read as the new one's.
void TKordDgramSocket::Connect(const std::string& host, const std::string& port) {
    SetRemote(host, port);
    if (handle_ == INVALID_SOCKET && lastError_ == 0) CreateSocketFor(remote_);
    lineBuffer_.clear();
    Status(HR_Connect, host + ":" + port);
}

// The control connection goes first; in SOCKS5 the relay lasts only as long as that TCP
// connection.
TKordUDPSocket::~TKordUDPSocket() { relayControl_.reset(); }

// Asks the proxy for a UDP relay over a separate TCP connection, which stays open in relayControl_
// afterwards. On success the relay's address and port are in socksReplyIp_ and socksReplyPort_.
bool TKordUDPSocket::UdpAssociate() {
    usingSocks_ = false;
    if (!relayControl_) relayControl_ = std::make_unique<TKordTCPSocket>();
    TKordTCPSocket& control = *relayControl_;
    control.Close();
    // Only version 5 of the protocol has a UDP relay.
    control.SocksType = ST_Socks5;
    control.SocksTimeout = SocksTimeout;
    control.CreateSocketByName(SocksIP);
    // Naming the base class skips the proxy choice in TKordTCPSocket::Connect; the SOCKS steps are
    // made one by one below.
    control.TKordSocket::Connect(SocksIP, SocksPort);
    if (control.LastError() != 0) return false;
    // The request carries this socket's local port, so the socket must be bound before it.
    if (!bound_) BindTo("0.0.0.0", "0");
    control.SocksUsername = SocksUsername;
    control.SocksPassword = SocksPassword;
    const bool ok = control.SocksGreeting() &&
                    control.SocksRequest(3, LocalAddressText(), std::to_string(LocalPortNumber())) &&
                    control.SocksReply();
    if (!ok) {
        if (control.LastError() == 0) SetError(kErrSocksCommand);
        return false;
    }
    socksReplyIp_ = control.SocksResponseIP();
    socksReplyPort_ = control.SocksResponsePort();
    usingSocks_ = control.UsingSocks();
    return true;
}

// Through a proxy, each call sets up the relay anew, wraps the data in a SOCKS header and sends it
// to the relay.
int TKordUDPSocket::WriteDatagram(const void* buffer, int length) {
    if (SocksIP.empty()) return TKordSocket::WriteDatagram(buffer, length);
    if (!UdpAssociate()) {
        SetError(kErrSocksCommand);
        RaiseIfError();
        return 0;
    }
    if (!usingSocks_) return TKordSocket::WriteDatagram(buffer, length);
    // The target is saved before SetRemote replaces it with the relay, and is put back after
    // sending.
    const std::string targetHost = AddressText(remote_);
    const std::string targetPort = std::to_string(AddressPort(remote_));
    SetRemote(socksReplyIp_, socksReplyPort_);
    // Two reserved bytes and a zero fragment number precede the address. For an IPv4 target the
    // header takes 3 + 1 + 4 + 2 = 10 bytes, so 100 bytes of data leave as 110.
    std::string packet = std::string(3, '\0') + SocksAddress(targetHost, targetPort);
    packet.append(static_cast<const char*>(buffer), static_cast<std::size_t>(length));
    const int sent = TKordSocket::WriteDatagram(packet.data(), static_cast<int>(packet.size()));
    SetRemote(targetHost, targetPort);
    return sent;
}

// The buffer needs room for the relay header as well as the data, because the header is received
// into it and then removed.
int TKordUDPSocket::ReadDatagram(void* buffer, int length) {
    int count = TKordSocket::ReadDatagram(buffer, length);
    if (!usingSocks_ || count <= 0) return count;
    const std::string bytes(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
    const int offset = SocksDecodeAddress(bytes);
    // The offset counts from one: 11 for an IPv4 sender means a header of 10 bytes, so 110
    // received bytes give 100.
    const int header = std::min(count, offset - 1);
    // Source and target overlap, which memcpy does not allow.
    std::memmove(buffer, static_cast<char*>(buffer) + header, static_cast<std::size_t>(count - header));
    count -= header;
    // The sender named in the header becomes the remote end, in place of the relay.
    if (!socksReplyIp_.empty()) SetRemote(socksReplyIp_, socksReplyPort_);
    return count;
}

}  // namespace skorvel
