// The daemon library's blocking socket classes over Winsock 2:
//   TKordSocket       errors, name resolution, socket creation, transfers
//   TKordSocksSocket  + a SOCKS4/SOCKS5 proxy client
//   TKordTCPSocket    + connections through SOCKS or an HTTP CONNECT tunnel,
//                       listening, and a TLS object (never active here)
//   TKordDgramSocket  datagrams
//   TKordUDPSocket    + a SOCKS5 UDP relay
// Every operation records its failure as the last error (code and text) and
// reports it to OnStatus; it raises EKordelError only with RaiseExcept.
// A socket object belongs to one thread at a time; StopFlag may be set from
// another to abort the next transfer.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "antispam/lib/byte_stream.h"
#include "antispam/net/socket_errors.h"
#include "antispam/net/tls_interface.h"

namespace skorvel {

// Reasons handed to OnStatus. The text with them depends on the reason: resolving and binding pass
// "host:port", socket creation "IPv4" or "IPv6", closing an empty text, and HR_Error the code, a
// comma and the description.
enum THookSocketReason {
    HR_ResolvingBegin, HR_ResolvingEnd, HR_SocketCreate, HR_SocketClose, HR_Bind, HR_Connect, HR_CanRead,
    HR_CanWrite, HR_Listen, HR_Accept, HR_ReadCount, HR_WriteCount, HR_Wait, HR_Error
};
// SF_Any leaves the choice to FillAddress, which goes by the form of the host text and then by
// PreferIP4.
enum TSocketFamily { SF_Any, SF_IP4, SF_IP6 };
enum TSocksType { ST_Socks5, ST_Socks4 };

// Declared ahead because the hook types below take the socket by reference.
class TKordSocket;
using THookSocketStatus = std::function<void(TKordSocket& sender, THookSocketReason reason, const std::string& value)>;
using THookDataFilter = std::function<void(TKordSocket& sender, std::string& value)>;
using THookCreateSocket = std::function<void(TKordSocket& sender)>;
using THookMonitor = std::function<void(TKordSocket& sender, bool writing, const void* buffer, int length)>;

// Large enough for an IPv6 address.
union TSocketAddress {
    // The family sits at the same place in all three views, so sa.sa_family can be read first to
    // learn whether in4 or in6 applies.
    sockaddr sa;
    sockaddr_in in4;
    sockaddr_in6 in6;
};

// Owns one Winsock handle and the state that goes with it. The handle is usually made late, by
// CreateSocketFor, since the address family must be known first; AdoptHandle takes over an
// existing one. Derived classes choose the kind of socket through SocketTypeCode and ProtocolCode
// and replace the virtual transfers.
class TKordSocket {
public:
    TKordSocket();
    virtual ~TKordSocket();
    // A copy would hold the same handle, and both destructors would close it.
    TKordSocket(const TKordSocket&) = delete;
    TKordSocket& operator=(const TKordSocket&) = delete;

    // Settings ---------------------------------------------------------------
    int Tag = 0;
    // Looked at in RaiseIfError after OnStatus has been told, so a hook sees the error in both
    // modes. WSAEWOULDBLOCK and WSAEINPROGRESS are neither reported nor thrown.
    bool RaiseExcept = false;
    int MaxLineLength = 0;      // longest unterminated text ReadUntil accepts; 0 = no limit
    int MaxSendBandwidth = 0;   // bytes per second; 0 = no limit
    int MaxRecvBandwidth = 0;
    bool ConvertLineEnd = false;
    // Counts only for a host name, with SF_Any, no open handle and getaddrinfo in use. The other
    // family is then tried if the preferred one fails.
    bool PreferIP4 = true;
    bool InterPacketTimeout = true;
    int SendMaxChunk = 65535;
    // Works once: CheckStop clears it as it reads it. CreateSocketFor clears it too, so a request
    // made before that call is lost.
    std::atomic<bool> StopFlag{false};
    // Called from inside the running operation, on its thread.
    THookSocketStatus OnStatus;
    THookDataFilter OnReadFilter;
    // Called right after a new handle is made and, in BindTo, before the bind, so options that
    // must precede binding can be set here.
    THookCreateSocket OnCreateSocket;
    THookMonitor OnMonitor;

    // Each direction gets the full figure, not a share of it.
    void SetMaxBandwidth(int bytesPerSecond) { MaxSendBandwidth = MaxRecvBandwidth = bytesPerSecond; }
    TSocketFamily Family() const { return family_; }
    // Also the family the socket returns to when it closes.
    virtual void SetFamily(TSocketFamily family);

    // Virtual operations -----------------------------------------------------
    virtual bool AdoptHandle(SOCKET handle);
    // In this class the same as Abort. Both clear the last error, so read it before closing.
    virtual void Close();
    virtual void Abort();
    virtual void Connect(const std::string& host, const std::string& port);
    virtual int WriteBuffer(const void* buffer, int length);
    void WriteByte(uint8_t value);
    void WriteText(const std::string& text);
    void WriteInt32(uint32_t value);  // least significant byte first
    void WriteSizedText(const std::string& text);
    void WriteStreamRest(TByteStream& stream);
    void WriteSizedStream(TByteStream& stream);
    void WriteNetSizedStream(TByteStream& stream);
    virtual int ReadOnce(void* buffer, int length);
    int ReadExact(void* buffer, int length, int timeout);
    std::string ReadExactText(int length, int timeout);
    uint8_t ReadOneByte(int timeout);
    uint32_t ReadInt32(int timeout);
    std::string ReadLine(int timeout);
    std::string ReadUntil(int timeout, const std::string& terminator);
    std::string ReadAvailable(int timeout);
    std::string ReadSizedText(int timeout);
    void ReadToStream(TByteStream& stream, int timeout);
    void ReadSizedStream(TByteStream& stream, int timeout);
    void ReadNetSizedStream(TByteStream& stream, int timeout);
    int PeekBytes(void* buffer, int length);
    uint8_t PeekOneByte(int timeout);
    virtual int PendingBytes();
    virtual std::string LocalAddressText();
    virtual std::string RemoteAddressText();
    virtual uint16_t LocalPortNumber();
    virtual uint16_t RemotePortNumber();
    bool WaitReadable(int ms);  // -1 waits without limit
    bool WaitReadableOrBuffered(int ms);
    bool WaitWritable(int ms);
    virtual int WriteDatagram(const void* buffer, int length);
    virtual int ReadDatagram(void* buffer, int length);
    // Passed to socket() and as a hint to the name and port lookups. Zero leaves the type open in
    // a lookup.
    virtual int SocketTypeCode() const { return 0; }
    virtual int ProtocolCode() const { return 0; }

    // Names and addresses ----------------------------------------------------
    bool UsesAddrInfo() const;
    void LookupHostAll(const std::string& name, std::vector<std::string>& list);
    // The first address of the name; "0.0.0.0" when it gives none.
    std::string LookupHost(const std::string& name);
    // Accepts a service name or a decimal number; 0 means that neither fitted.
    uint16_t LookupPort(const std::string& port);
    std::string LocalHostName();
    // Records a failure and returns false but does not raise; calling RaiseIfError is left to the
    // caller.
    bool FillAddress(TSocketAddress& address, const std::string& host, const std::string& port);
    std::string AddressText(const TSocketAddress& address);
    uint16_t AddressPort(const TSocketAddress& address);
    // Returns nothing, so a failed lookup shows only in LastError.
    void SetRemote(const std::string& host, const std::string& port);
    std::string IPv6FromText(const std::string& text);  // 16 bytes, zeros on failure
    // Missing bytes count as zero. The result is empty when getaddrinfo is not in use, because
    // AddressText then handles IPv4 alone.
    std::string IPv6ToText(const std::string& bytes);

    // Creation and binding ---------------------------------------------------
    void CreateSocketFor(const TSocketAddress& address);
    void CreateSocketByName(const std::string& name);
    void BindTo(const std::string& host, const std::string& port);

    // Errors -----------------------------------------------------------------
    void CheckResult(int result);
    void RaiseIfError();
    bool CheckStop();
    // The namespace has to be named, or the function would call itself.
    static std::string GetErrorDesc(int code) { return skorvel::GetErrorDesc(code); }
    int LastError() const { return lastError_; }
    const std::string& LastErrorText() const { return lastErrorText_; }

    SOCKET Handle() const { return handle_; }
    // Both counters restart with CreateSocketFor and AdoptHandle, not on closing, so the totals
    // can still be read after Close.
    uint64_t BytesSent() const { return sendCounter_; }
    uint64_t BytesReceived() const { return recvCounter_; }

protected:
    void Status(THookSocketReason reason, const std::string& value);
    void SetError(int code);
    void ReadAddresses();
    void LimitBandwidth(int length, int limit, uint32_t& nextTick);
    // Puts the bytes ahead of what is waiting, to keep stream order: "AB" put back before "CD"
    // leaves "ABCD".
    void PutBack(const std::string& bytes) { lineBuffer_ = bytes + lineBuffer_; }
    // Returns the error code without touching lastError_, so FillAddress can try a second family
    // before it records a failure.
    int ResolveWithHints(TSocketAddress& address, const std::string& host, const std::string& port, int family);

    // INVALID_SOCKET means no socket is open; CreateSocketFor makes a new one only then.
    SOCKET handle_ = INVALID_SOCKET;
    // Zero-filled until known; AddressText turns family 0 into an empty text.
    TSocketAddress local_{};
    TSocketAddress remote_{};
    // Received bytes not yet handed out. Emptied when a new socket is created or bound.
    std::string lineBuffer_;
    // Family of the open handle. FillAddress follows it rather than family_, since an open socket
    // cannot change family.
    bool ipv6_ = false;
    bool bound_ = false;
    bool lastEndedInCr_ = false;
    bool lastEndedInLf_ = false;
    TSocketFamily family_ = SF_Any;
    // The family set through SetFamily. Abort copies it back, so family_ may differ from it while
    // a connection lasts.
    TSocketFamily familySaved_ = SF_Any;
    uint64_t sendCounter_ = 0;
    uint64_t recvCounter_ = 0;
    uint32_t nextSend_ = 0;
    uint32_t nextRecv_ = 0;
    int lastError_ = 0;
    std::string lastErrorText_;
};

// Holds the proxy settings, the last reply and the single protocol steps. It leaves Connect alone;
// the stream and datagram classes override it.
class TKordSocksSocket : public TKordSocket {
public:
    std::string SocksIP;  // empty: no proxy
    std::string SocksPort = "1080";
    std::string SocksUsername;
    std::string SocksPassword;
    int SocksTimeout = 60000;
    bool SocksResolver = true;  // the proxy resolves names
    TSocksType SocksType = ST_Socks5;

    bool UsingSocks() const { return usingSocks_; }
    int SocksResponseCode() const { return socksCode_; }
    const std::string& SocksResponseIP() const { return socksReplyIp_; }
    const std::string& SocksResponsePort() const { return socksReplyPort_; }

    bool SocksGreeting();
    std::string SocksAddress(const std::string& host, const std::string& port);
    bool SocksRequest(uint8_t command, const std::string& host, const std::string& port);
    bool SocksReply();
    // Offset of the data after a proxy header in the bytes (1-based).
    int SocksDecodeAddress(const std::string& bytes);

protected:
    bool usingSocks_ = false;
    // SOCKS reply codes are single bytes, so -1 cannot be mistaken for one before a reply has
    // come.
    int socksCode_ = -1;
    std::string socksReplyIp_;
    std::string socksReplyPort_;
    std::string socksLocalIp_, socksLocalPort_;
    std::string socksRemoteIp_, socksRemotePort_;
    bool talkingToSocks_ = false;
};

class TKordTCPSocket : public TKordSocksSocket {
public:
    TKordTCPSocket();
    // The base destructor cannot reach the Close overridden here, because the derived part is gone
    // by then.
    ~TKordTCPSocket() override;

    std::string HTTPTunnelIP;  // empty: no tunnel
    std::string HTTPTunnelPort;
    std::string HTTPTunnelUser;
    std::string HTTPTunnelPass;
    int HTTPTunnelTimeout = 30000;

    bool HTTPTunnel() const { return tunnelOpen_; }
    // The reference is valid as long as the socket, which owns the object.
    TKordCustomTLS& TLS() { return *tls_; }

    void Close() override;
    void Connect(const std::string& host, const std::string& port) override;
    int WriteBuffer(const void* buffer, int length) override;
    int ReadOnce(void* buffer, int length) override;
    int PendingBytes() override;
    std::string LocalAddressText() override;
    std::string RemoteAddressText() override;
    uint16_t LocalPortNumber() override;
    uint16_t RemotePortNumber() override;
    // Makes the inherited CreateSocketFor open a TCP stream and limits lookups to that type.
    int SocketTypeCode() const override { return SOCK_STREAM; }
    int ProtocolCode() const override { return IPPROTO_TCP; }
    virtual void StartListening();

protected:
    void ConnectViaSocks(const std::string& host, const std::string& port);
    void ConnectViaHttpTunnel(const std::string& host, const std::string& port);
    void Drain();

    bool tunnelOpen_ = false;
    std::string tunnelHost_, tunnelPort_;
    std::unique_ptr<TKordCustomTLS> tls_;
};

class TKordDgramSocket : public TKordSocksSocket {
public:
    void Connect(const std::string& host, const std::string& port) override;
    // Dispatches virtually, so in TKordUDPSocket the call ends in its own WriteDatagram. The same
    // holds for ReadOnce and ReadDatagram.
    int WriteBuffer(const void* buffer, int length) override { return WriteDatagram(buffer, length); }
    int ReadOnce(void* buffer, int length) override { return ReadDatagram(buffer, length); }
};

class TKordUDPSocket : public TKordDgramSocket {
public:
    ~TKordUDPSocket() override;
    int WriteDatagram(const void* buffer, int length) override;
    int ReadDatagram(void* buffer, int length) override;
    int SocketTypeCode() const override { return SOCK_DGRAM; }
    int ProtocolCode() const override { return IPPROTO_UDP; }

protected:
    bool UdpAssociate();

    // A SOCKS5 proxy keeps a UDP association only while the TCP connection that asked for it is
    // open, so this socket must live as long as the relay is used.
    std::unique_ptr<TKordTCPSocket> relayControl_;
};

}  // namespace skorvel
