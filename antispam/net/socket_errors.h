// The socket layer's error vocabulary: Winsock codes with their texts, the
// codes the layer sets itself, and the exception raised when a socket is
// told to raise.
#pragma once

#include <stdexcept>
#include <string>

namespace skorvel {

// Codes the layer sets itself.
constexpr int kErrStopped = 10053;      // StopFlag was set
constexpr int kErrPeerClosed = 10054;   // the peer closed the connection
constexpr int kErrLineTooLong = 10055;  // more than MaxLineLength without a terminator
constexpr int kErrTimeout = 10060;
constexpr int kErrProxy = 10091;        // a proxy, tunnel or TLS step failed
constexpr int kErrSocksCommand = 11003; // a SOCKS command failed

class EKordelError : public std::runtime_error {
public:
    EKordelError(const std::string& message, int code, const std::string& text)
        : std::runtime_error(message), ErrorCode(code), ErrorMessage(text) {}
    int ErrorCode;
    std::string ErrorMessage;
};

// The text of a code; "Other Winsock error (<code>)" for one not in the table.
std::string GetErrorDesc(int code);

}  // namespace skorvel
