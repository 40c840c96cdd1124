// TKordSocksSocket: the SOCKS5 (RFC 1928, with the login of RFC 1929) and
// SOCKS4/4a client steps that the connection, listening and UDP relay
// operations put together.
#include <cstdio>

#include "antispam/lib/text_utils.h"
#include "antispam/net/kord_socket.h"

namespace skorvel {

namespace {

// RFC 1929 and RFC 1928 count names in one byte.
std::string with_length_byte(const std::string& text) {
    // Text past 255 bytes is dropped so that the count and the bytes after it agree: 300 bytes go
    // out as 0xFF and the first 255. Empty text gives a single zero byte.
    const std::string cut = text.substr(0, 255);
    return std::string(1, static_cast<char>(cut.size())) + cut;
}

// The caller makes sure that four bytes exist from the given offset. The unsigned casts keep high
// bytes positive, so 0xC0 prints as 192.
std::string dotted(const std::string& bytes, std::size_t at) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<unsigned char>(bytes[at]),
                  static_cast<unsigned char>(bytes[at + 1]), static_cast<unsigned char>(bytes[at + 2]),
                  static_cast<unsigned char>(bytes[at + 3]));
    return text;
}

}  // namespace

// Has to run first on a new proxy connection, before SocksRequest. SOCKS4 has no method
// negotiation, so nothing is sent for it and the step succeeds at once.
bool TKordSocksSocket::SocksGreeting() {
    usingSocks_ = false;
    if (SocksType == ST_Socks4) {
        usingSocks_ = true;
        return true;
    }
    // The explicit lengths keep the zero bytes, at which a plain C string would end. The bytes are
    // the version, the number of methods and the methods: 0 is no login, 2 is name and password,
    // which is offered only when a user name is set.
    WriteText(SocksUsername.empty() ? std::string("\x05\x01\x00", 3) : std::string("\x05\x02\x02\x00", 4));
    if (LastError() != 0) return false;
    const std::string answer = ReadExactText(2, SocksTimeout);
    if (answer.size() != 2) return false;
    bool ok = false;
    if (answer[0] == 5 && answer[1] == 0) {
        ok = true;
    } else if (answer[1] == 2) {
        // The login has its own version byte, 1. Name "ab" with password "c" goes out as 01 02 'a'
        // 'b' 01 'c'.
        WriteText("\x01" + with_length_byte(SocksUsername) + with_length_byte(SocksPassword));
        // A failed write leaves the text empty, so the size test below turns it into a refusal. In
        // the answer a second byte of zero means accepted.
        const std::string login = LastError() == 0 ? ReadExactText(2, SocksTimeout) : std::string();
        ok = login.size() == 2 && login[1] == 0;
    }
    usingSocks_ = ok;
    return ok;
}

// Builds the part of a request that names the target. SOCKS4 puts the port before the address and
// SOCKS5 puts it last. With SocksResolver the host goes to the proxy as given; otherwise it passes
// through LookupHost here first.
std::string TKordSocksSocket::SocksAddress(const std::string& host, const std::string& port) {
    const std::string portBytes = PackWord(LookupPort(port));
    const std::string target = SocksResolver ? host : LookupHost(host);
    if (SocksType == ST_Socks4) {
        if (IsIPv4Text(target)) return portBytes + IPv4ToBytes(target) + SocksUsername + '\0';
        return portBytes + std::string("\0\0\0\x01", 4) + SocksUsername + '\0' + target + '\0';
    }
    std::string address;
    // The first byte is the address type. The name "example.org" becomes 03 0B and its 11
    // characters.
    if (IsIPv4Text(target)) address = "\x01" + IPv4ToBytes(target);
    else if (IsIPv6Text(target)) address = "\x04" + IPv6FromText(target);
    else address = "\x03" + with_length_byte(target);
    return address + portBytes;
}

// The command is 1 to connect, 2 to listen and 3 for the UDP relay. True means only that the
// request was written; the proxy's verdict comes from SocksReply.
bool TKordSocksSocket::SocksRequest(uint8_t command, const std::string& host, const std::string& port) {
    const std::string address = SocksAddress(host, port);
    if (SocksType == ST_Socks4) WriteText(std::string("\x04", 1) + static_cast<char>(command) + address);
    else WriteText(std::string("\x05", 1) + static_cast<char>(command) + std::string(1, '\0') + address);
    return LastError() == 0;
}

// Reads exactly the bytes of the reply, so that what follows on the connection is left for the
// caller. A malformed or cut reply leaves the code at -1; a refusal leaves the proxy's own code
// there.
bool TKordSocksSocket::SocksReply() {
    socksReplyIp_.clear();
    socksReplyPort_.clear();
    socksCode_ = -1;
    std::string reply;
    if (SocksType == ST_Socks4) {
        reply = ReadExactText(8, SocksTimeout);
        // A SOCKS4 reply starts with 0, not with the protocol version 4.
        if (reply.size() != 8 || reply[0] != 0) return false;
        socksCode_ = static_cast<unsigned char>(reply[1]);
    } else {
        // The length of a SOCKS5 reply depends on the address type in its fourth byte, so these
        // four bytes are read first.
        reply = ReadExactText(4, SocksTimeout);
        if (reply.size() != 4 || reply[0] != 5) return false;
        std::string address;
        switch (reply[3]) {
        case 1: address = ReadExactText(4, SocksTimeout); break;
        case 3: {
            const std::string length = ReadExactText(1, SocksTimeout);
            if (length.size() != 1) return false;
            // The length byte stays in front of the name because SocksDecodeAddress looks for it
            // at offset 4.
            address = length + ReadExactText(static_cast<unsigned char>(length[0]), SocksTimeout);
            break;
        }
        case 4: address = ReadExactText(16, SocksTimeout); break;
        default: return false;
        }
        if (LastError() != 0) return false;
        const std::string port = ReadExactText(2, SocksTimeout);
        if (port.size() != 2) return false;
        reply += address + port;
        socksCode_ = static_cast<unsigned char>(reply[1]);
    }
    // Success is 0 in SOCKS5 and 90 in SOCKS4.
    if (socksCode_ != 0 && socksCode_ != 90) return false;
    SocksDecodeAddress(reply);
    return true;
}

// Takes a whole reply, or a relayed datagram, which has the same layout. Returns the position
// after the address and port counted from one: an IPv4 address ends after 4 + 4 + 2 = 10 bytes,
// which gives 11. Data that is too short or of unknown type gives port "0" and leaves the address
// as it was.
int TKordSocksSocket::SocksDecodeAddress(const std::string& bytes) {
    socksReplyPort_ = "0";
    if (SocksType == ST_Socks4) {
        if (bytes.size() < 8) return 1;
        // UnpackWord counts from one too: 3 stands for the bytes at offsets 2 and 3.
        socksReplyPort_ = std::to_string(UnpackWord(bytes, 3));
        socksReplyIp_ = dotted(bytes, 4);
        return 9;
    }
    if (bytes.size() < 4) return 1;
    switch (bytes[3]) {
    case 1:
        if (bytes.size() <= 9) break;
        socksReplyIp_ = dotted(bytes, 4);
        socksReplyPort_ = std::to_string(UnpackWord(bytes, 9));
        return 11;
    case 3: {
        if (bytes.size() < 5) break;
        const std::size_t length = static_cast<unsigned char>(bytes[4]);
        // Four head bytes, the length byte, the name and two port bytes: a name of 11 characters
        // needs 18 bytes and gives 19.
        if (bytes.size() < length + 7) break;
        socksReplyIp_ = bytes.substr(5, length);
        socksReplyPort_ = std::to_string(UnpackWord(bytes, static_cast<int>(6 + length)));
        return static_cast<int>(8 + length);
    }
    case 4:
        if (bytes.size() <= 21) break;
        socksReplyIp_ = IPv6ToText(bytes.substr(4, 16));
        socksReplyPort_ = std::to_string(UnpackWord(bytes, 21));
        return 23;
    default: break;
    }
    return 5;
}

}  // namespace skorvel
