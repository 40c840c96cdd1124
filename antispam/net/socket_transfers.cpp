// TKordSocket: writing, the blocking reads with their line buffer and
// timeouts, waiting, datagrams and the bandwidth limits.
#include <algorithm>
#include <cstring>
#include <vector>

#include "antispam/lib/text_utils.h"
#include "antispam/net/kord_socket.h"
#include "antispam/net/socket_binding.h"

namespace skorvel {

namespace {

// The entries are null until the library is bound, so the layer must be started before a socket
// method gets here.
TSocketApi& api() { return SocketBinding().api; }

// Reads that the peer sizes are taken in pieces of at most this much, so a
// hostile size costs memory only as fast as data arrives.
constexpr int kReadPiece = 65536;

}  // namespace

// Paces transfers by delaying the next one, not the current one: each call first waits out the
// time booked by the call before it, then books time for its own length. Sending and receiving
// pass separate nextTick fields, so they don't slow each other. A limit of zero or less turns
// pacing off.
void TKordSocket::LimitBandwidth(int length, int limit, uint32_t& nextTick) {
    if (limit <= 0) return;
    const uint32_t now = MilliTick();
    if (now < nextTick) {
        const uint32_t wait = nextTick - now;
        Status(HR_Wait, std::to_string(wait));
        Sleep(wait);
    }
    // The limit is in bytes per second: 10000 bytes at a limit of 50000 book 200 ms.
    nextTick = MilliTick() + static_cast<uint32_t>(static_cast<double>(length) / limit * 1000.0);
}

// Writing ------------------------------------------------------------------------

int TKordSocket::WriteBuffer(const void* buffer, int length) {
    if (CheckStop()) return 0;
    // The monitor sees the whole buffer once, before sending, and so also bytes that a later error
    // keeps from going out.
    if (OnMonitor) OnMonitor(*this, true, buffer, length);
    const char* bytes = static_cast<const char*>(buffer);
    int sent = 0;
    // At least 1, since a chunk of zero or less would keep the loop from advancing.
    const int chunk = std::max(1, SendMaxChunk);
    while (sent < length) {
        const int piece = std::min(chunk, length - sent);
        LimitBandwidth(piece, MaxSendBandwidth, nextSend_);
        // send may accept fewer bytes than offered, so the next round continues at bytes + sent.
        // If all is accepted, 10000 bytes with a chunk of 4096 go out as 4096, 4096 and 1808.
        const int r = api().send(handle_, bytes + sent, piece, 0);
        CheckResult(r);
        // Leaves before r is added, because a failed send returns -1. If RaiseIfError does not
        // throw, the caller gets the count sent up to that point.
        if (lastError_ != 0) break;
        sent += r;
        sendCounter_ += static_cast<uint64_t>(r);
        Status(HR_WriteCount, std::to_string(r));
    }
    RaiseIfError();
    return sent;
}

void TKordSocket::WriteByte(uint8_t value) { WriteBuffer(&value, 1); }

void TKordSocket::WriteText(const std::string& text) {
    // WriteBuffer takes an int; the clamp keeps a huge size from turning negative.
    WriteBuffer(text.data(), static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFFFFFF)));
}

// Sends the lowest byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02
// 01, which ReadInt32 puts together again.
void TKordSocket::WriteInt32(uint32_t value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    WriteBuffer(bytes, 4);
}

void TKordSocket::WriteSizedText(const std::string& text) {
    WriteInt32(static_cast<uint32_t>(text.size()));
    WriteText(text);
}

// Sends from the stream's current position until a read yields nothing. The error check is needed
// for sockets that record errors without throwing; otherwise the loop would go on writing to a
// failed connection.
void TKordSocket::WriteStreamRest(TByteStream& stream) {
    for (;;) {
        const std::string piece = stream.Read(static_cast<std::size_t>(std::max(1, SendMaxChunk)));
        if (piece.empty()) return;
        WriteText(piece);
        if (lastError_ != 0) return;
    }
}

void TKordSocket::WriteSizedStream(TByteStream& stream) {
    // Announces only what is left to send: a 1000-byte stream positioned at 200 announces 800.
    WriteInt32(static_cast<uint32_t>(stream.Size() - stream.Position()));
    WriteStreamRest(stream);
}

// Differs from WriteSizedStream only in the prefix, which PackLong builds; ReadNetSizedStream is
// the reader for this form.
void TKordSocket::WriteNetSizedStream(TByteStream& stream) {
    WriteText(PackLong(static_cast<uint32_t>(stream.Size() - stream.Position())));
    WriteStreamRest(stream);
}

// Reading ------------------------------------------------------------------------

int TKordSocket::ReadOnce(void* buffer, int length) {
    if (CheckStop()) return 0;
    LimitBandwidth(length, MaxRecvBandwidth, nextRecv_);
    int r = api().recv(handle_, static_cast<char*>(buffer), length, 0);
    // On a stream socket, a recv of 0 bytes means the peer has closed its side. It is turned into
    // an error here, so callers need not treat 0 as a special case.
    if (r == 0) SetError(kErrPeerClosed);
    else CheckResult(r);
    RaiseIfError();
    if (r <= 0) return 0;
    // Counts the bytes as received, before a filter can shorten them. The monitor below also sees
    // them unfiltered.
    recvCounter_ += static_cast<uint64_t>(r);
    Status(HR_ReadCount, std::to_string(r));
    if (OnMonitor) OnMonitor(*this, false, buffer, r);
    if (OnReadFilter) {
        std::string value(static_cast<const char*>(buffer), static_cast<std::size_t>(r));
        OnReadFilter(*this, value);
        // A filter may change or shorten the data but not lengthen it: buffer is only sure to have
        // room for the r bytes received, so the excess is cut. A filter that removes everything
        // makes the result 0 with no error set.
        if (value.size() > static_cast<std::size_t>(r)) value.resize(static_cast<std::size_t>(r));
        std::memcpy(buffer, value.data(), value.size());
        r = static_cast<int>(value.size());
    }
    return r;
}

std::string TKordSocket::ReadAvailable(int timeout) {
    lastError_ = 0;
    std::string s;
    // Text left over from an earlier read comes first and is returned alone, without touching the
    // socket or waiting. Skipping this would deliver bytes out of order.
    if (!lineBuffer_.empty()) {
        s.swap(lineBuffer_);
        return s;
    }
    Sleep(0);
    auto read_pending = [&](int n) {
        // Sized to what is waiting, up to kReadPiece: with 200000 bytes pending, this call takes
        // 65536 and the rest stays in the socket for the next one.
        std::vector<char> buffer(static_cast<std::size_t>(std::min(n, kReadPiece)));
        const int got = ReadOnce(buffer.data(), static_cast<int>(buffer.size()));
        s.assign(buffer.data(), static_cast<std::size_t>(got));
    };
    int pending = PendingBytes();
    if (pending > 0) {
        read_pending(pending);
    } else if (WaitReadable(timeout)) {
        pending = PendingBytes();
        // select also reports a socket as readable when the peer has closed it; readable with
        // nothing pending is taken as that case.
        if (pending == 0) SetError(kErrPeerClosed);
        else read_pending(pending);
    } else if (lastError_ == 0) {
        // WaitReadable returns false for a failure as well as for a timeout. Only when no error
        // was recorded was it the time that ran out.
        SetError(kErrTimeout);
    }
    RaiseIfError();
    return s;
}

int TKordSocket::ReadExact(void* buffer, int length, int timeout) {
    lastError_ = 0;
    int got = 0;
    char* out = static_cast<char*>(buffer);
    std::string rest;
    while (got < length) {
        const uint32_t tick = MilliTick();
        std::string s = ReadAvailable(timeout);
        // One read may bring more than is wanted. With length 4 and "ABCDEF" arriving, four bytes
        // are copied and "EF" goes back through PutBack for the next read.
        const int take = static_cast<int>(std::min<std::size_t>(s.size(), static_cast<std::size_t>(length - got)));
        std::memcpy(out + got, s.data(), static_cast<std::size_t>(take));
        got += take;
        rest = s.substr(static_cast<std::size_t>(take));
        if (lastError_ != 0 || got >= length) break;
        // With InterPacketTimeout set, each wait gets the full timeout; without it, the timeout is
        // a budget for the whole read. Of 1000 ms, a first packet after 300 ms leaves 700 for the
        // rest. The test for completion stands before this, so a finished read is not failed for
        // being late.
        if (!InterPacketTimeout) {
            timeout -= static_cast<int>(TickSpan(tick, MilliTick()));
            if (timeout <= 0) {
                SetError(kErrTimeout);
                RaiseIfError();
                break;
            }
        }
    }
    if (!rest.empty()) PutBack(rest);
    return got;
}

std::string TKordSocket::ReadExactText(int length, int timeout) {
    if (length < 1) return std::string();
    std::string text;
    const int wantedTimeout = timeout;
    // In pieces: a peer that announces 2 GB and sends nothing costs nothing.
    while (static_cast<int>(text.size()) < length) {
        // A length of 150000 is read as 65536, 65536 and 18928, and memory grows only after a
        // piece has arrived in full.
        const int piece = std::min(kReadPiece, length - static_cast<int>(text.size()));
        std::string buffer(static_cast<std::size_t>(piece), '\0');
        const uint32_t tick = MilliTick();
        const int got = ReadExact(buffer.data(), piece, timeout);
        text.append(buffer, 0, static_cast<std::size_t>(got));
        // All or nothing: on an error the pieces already read are dropped and the caller gets an
        // empty text.
        if (lastError_ != 0) return std::string();
        if (!InterPacketTimeout) {
            timeout -= static_cast<int>(TickSpan(tick, MilliTick()));
            if (timeout <= 0 && static_cast<int>(text.size()) < length) {
                SetError(kErrTimeout);
                RaiseIfError();
                return std::string();
            }
        } else {
            timeout = wantedTimeout;
        }
    }
    return text;
}

uint8_t TKordSocket::ReadOneByte(int timeout) {
    uint8_t value = 0;
    // A zero result can be a real zero byte or a failed read; lastError_ tells them apart. The
    // same holds for ReadInt32.
    return ReadExact(&value, 1, timeout) == 1 ? value : 0;
}

uint32_t TKordSocket::ReadInt32(int timeout) {
    unsigned char b[4] = {};
    if (ReadExact(b, 4, timeout) != 4 || lastError_ != 0) return 0;
    // The top byte is widened to unsigned before the shift, because a value of 128 or more moved
    // up 24 bits does not fit a signed int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

std::string TKordSocket::ReadSizedText(int timeout) {
    const uint32_t n = ReadInt32(timeout);
    // A larger count would turn negative as an int, so the text is not read.
    if (lastError_ != 0 || n > 0x7FFFFFFF) return std::string();
    return ReadExactText(static_cast<int>(n), timeout);
}

std::string TKordSocket::ReadLine(int timeout) {
    std::string line = ReadUntil(timeout, "\r\n");
    return lastError_ != 0 ? std::string() : line;
}

std::string TKordSocket::ReadUntil(int timeout, const std::string& terminator) {
    lastError_ = 0;
    // An empty terminator would match at position 0 each time, so it is answered at once without
    // reading.
    if (terminator.empty()) return std::string();
    // Only a request for CR LF with ConvertLineEnd set accepts the other line ends; any other
    // terminator is matched literally.
    const bool lineMode = ConvertLineEnd && terminator == "\r\n";
    std::string s;
    std::size_t endAt = std::string::npos;
    std::size_t endLength = 0;
    for (;;) {
        const uint32_t tick = MilliTick();
        s += ReadAvailable(timeout);
        if (lastError_ != 0) break;
        if (lineMode) {
            // The other half of a CR LF or LF CR pair whose first half ended
            // the previous line.
            if (lastEndedInCr_ && !s.empty() && s[0] == '\n') s.erase(0, 1);
            else if (lastEndedInLf_ && !s.empty() && s[0] == '\r') s.erase(0, 1);
            // The flags concern only the line just before this one, so they are cleared before the
            // search sets them again.
            lastEndedInCr_ = lastEndedInLf_ = false;
            std::string lineEnd;
            const int at = FindLineBreak(s, lineEnd);
            if (at > 0) {
                // A lone CR or LF at the very end may still get its partner.
                endAt = static_cast<std::size_t>(at - 1);
                // FindLineBreak counts from 1, with 0 for no break. For "AB\r\nCD" a position of 3
                // gives endAt 2 and endLength 2: "AB" is returned and "CD" put back.
                endLength = lineEnd.size();
                lastEndedInCr_ = lineEnd == "\r";
                lastEndedInLf_ = lineEnd == "\n";
            }
        } else {
            // Searches everything gathered so far, not just the newest piece, so a terminator
            // split between two packets is found.
            endAt = s.find(terminator);
            endLength = terminator.size();
        }
        // Only the text still without its terminator counts against the
        // limit; lines that did end are not too long because more follows.
        const std::size_t open = endAt == std::string::npos ? s.size() : endAt;
        // A limit of zero or less means none. With a limit of 10, ten characters pass and eleven
        // fail.
        if (MaxLineLength > 0 && open > static_cast<std::size_t>(MaxLineLength)) {
            SetError(kErrLineTooLong);
            // Forgets a terminator found beyond the limit, so the text below is put back instead
            // of being returned as a line.
            endAt = std::string::npos;
            break;
        }
        if (endAt != std::string::npos) break;
        if (!InterPacketTimeout) {
            timeout -= static_cast<int>(TickSpan(tick, MilliTick()));
            if (timeout <= 0) {
                SetError(kErrTimeout);
                break;
            }
        }
    }
    std::string result;
    if (endAt != std::string::npos) {
        result = s.substr(0, endAt);
        PutBack(s.substr(endAt + endLength));
    } else {
        // Unfinished text is kept for a later read. This has to happen before RaiseIfError, which
        // may leave by exception and lose s.
        PutBack(s);
    }
    RaiseIfError();
    return result;
}

void TKordSocket::ReadToStream(TByteStream& stream, int timeout) {
    for (;;) {
        const std::string s = ReadAvailable(timeout);
        // An error is the only way out of this loop. The peer closing or falling silent for the
        // timeout ends it, so a nonzero lastError_, or the exception when raising is on, is also
        // how a complete transfer finishes.
        if (lastError_ != 0) return;
        stream.Write(s);
    }
}

namespace {

void read_sized(TKordSocket& socket, TByteStream& stream, uint32_t n, int timeout, int chunk) {
    while (n > 0 && socket.LastError() == 0) {
        // Compared as unsigned, because n can exceed the range of int while a piece cannot. Each
        // piece is written to the stream before the next is read, so memory use depends on chunk
        // and not on the announced size.
        const int piece = static_cast<int>(std::min<uint32_t>(n, static_cast<uint32_t>(std::max(1, chunk))));
        const std::string s = socket.ReadExactText(piece, timeout);
        if (socket.LastError() != 0) return;
        stream.Write(s);
        n -= static_cast<uint32_t>(s.size());
    }
}

}  // namespace

void TKordSocket::ReadSizedStream(TByteStream& stream, int timeout) {
    const uint32_t n = ReadInt32(timeout);
    if (lastError_ == 0) read_sized(*this, stream, n, timeout, SendMaxChunk);
}

void TKordSocket::ReadNetSizedStream(TByteStream& stream, int timeout) {
    const std::string b = ReadExactText(4, timeout);
    if (lastError_ != 0 || b.size() != 4) return;
    // The high word comes first, unlike in ReadInt32: words 1 and 2 give 65536 + 2 = 65538.
    // UnpackWord positions count from 1.
    const uint32_t n = (static_cast<uint32_t>(UnpackWord(b, 1)) << 16) | UnpackWord(b, 3);
    read_sized(*this, stream, n, timeout, SendMaxChunk);
}

int TKordSocket::PeekBytes(void* buffer, int length) {
    // MSG_PEEK leaves the bytes in the socket, so the next read gets them again. Text already held
    // in lineBuffer_ is not looked at.
    const int r = api().recv(handle_, static_cast<char*>(buffer), length, MSG_PEEK);
    CheckResult(r);
    RaiseIfError();
    return r < 0 ? 0 : r;
}

uint8_t TKordSocket::PeekOneByte(int timeout) {
    uint8_t value = 0;
    if (WaitReadable(timeout)) {
        PeekBytes(&value, 1);
        return value;
    }
    if (lastError_ == 0) SetError(kErrTimeout);
    RaiseIfError();
    return 0;
}

int TKordSocket::PendingBytes() {
    u_long count = 0;
    // A missing socket or a failed query counts as nothing pending and records no error.
    if (handle_ == INVALID_SOCKET || api().ioctlsocket(handle_, FIONREAD, &count) != 0) return 0;
    return static_cast<int>(std::min<u_long>(count, 0x7FFFFFFF));
}

// Waiting -------------------------------------------------------------------------

namespace {

bool wait_on(TKordSocket& socket, SOCKET handle, int ms, bool forWrite, int& result) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(handle, &set);
    // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    // A null time makes select wait without limit, which a negative ms asks for; 0 only polls.
    // Winsock ignores the first argument. The raw result goes back to the caller, so that
    // CheckResult can tell an error from a timeout.
    result = api().select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, ms < 0 ? nullptr : &tv);
    (void)socket;
    return result > 0;
}

}  // namespace

bool TKordSocket::WaitReadable(int ms) {
    int r = 0;
    const bool ready = wait_on(*this, handle_, ms, false, r);
    CheckResult(r);
    RaiseIfError();
    const bool ok = lastError_ == 0 && ready;
    if (ok) Status(HR_CanRead, std::string());
    return ok;
}

// The buffer is tested first because select knows nothing of bytes already taken from the socket;
// waiting on it alone could time out while a full line lies ready.
bool TKordSocket::WaitReadableOrBuffered(int ms) { return !lineBuffer_.empty() || WaitReadable(ms); }

bool TKordSocket::WaitWritable(int ms) {
    int r = 0;
    const bool ready = wait_on(*this, handle_, ms, true, r);
    CheckResult(r);
    RaiseIfError();
    const bool ok = lastError_ == 0 && ready;
    if (ok) Status(HR_CanWrite, std::string());
    return ok;
}

// Addresses ---------------------------------------------------------------------

std::string TKordSocket::LocalAddressText() { return AddressText(local_); }
std::string TKordSocket::RemoteAddressText() { return AddressText(remote_); }
uint16_t TKordSocket::LocalPortNumber() { return AddressPort(local_); }
uint16_t TKordSocket::RemotePortNumber() { return AddressPort(remote_); }

// Connecting and datagrams ---------------------------------------------------------

void TKordSocket::Connect(const std::string& host, const std::string& port) {
    if (FillAddress(remote_, host, port)) {
        // A socket that already exists is kept; otherwise one is created to suit the address
        // family just resolved.
        if (handle_ == INVALID_SOCKET) CreateSocketFor(remote_);
        if (handle_ != INVALID_SOCKET) {
            const int length = remote_.sa.sa_family == AF_INET6 ? static_cast<int>(sizeof(sockaddr_in6))
                                                                : static_cast<int>(sizeof(sockaddr_in));
            CheckResult(api().connect(handle_, &remote_.sa, length));
            if (lastError_ == 0) ReadAddresses();
        }
    }
    // Leftover text and half line ends belong to the previous connection and would otherwise show
    // up as the first data of the new one.
    lineBuffer_.clear();
    lastEndedInCr_ = lastEndedInLf_ = false;
    RaiseIfError();
    Status(HR_Connect, host + ":" + port);
}

int TKordSocket::WriteDatagram(const void* buffer, int length) {
    if (CheckStop()) return 0;
    if (handle_ == INVALID_SOCKET) CreateSocketFor(remote_);
    if (OnMonitor) OnMonitor(*this, true, buffer, length);
    LimitBandwidth(length, MaxSendBandwidth, nextSend_);
    const int addressLength = remote_.sa.sa_family == AF_INET6 ? static_cast<int>(sizeof(sockaddr_in6))
                                                               : static_cast<int>(sizeof(sockaddr_in));
    // Sent in one call and not split by SendMaxChunk, since each sendto makes a datagram of its
    // own.
    const int r = api().sendto(handle_, static_cast<const char*>(buffer), length, 0, &remote_.sa, addressLength);
    CheckResult(r);
    RaiseIfError();
    if (r <= 0) return 0;
    sendCounter_ += static_cast<uint64_t>(r);
    Status(HR_WriteCount, std::to_string(r));
    return r;
}

int TKordSocket::ReadDatagram(void* buffer, int length) {
    if (CheckStop()) return 0;
    LimitBandwidth(length, MaxRecvBandwidth, nextRecv_);
    TSocketAddress from{};
    int fromLength = sizeof from;
    const int r = api().recvfrom(handle_, static_cast<char*>(buffer), length, 0, &from.sa, &fromLength);
    CheckResult(r);
    // The sender becomes the remote address, so a following WriteDatagram answers it. A failed
    // receive leaves the old address in place.
    if (r >= 0) remote_ = from;
    RaiseIfError();
    // Unlike in ReadOnce, 0 is no sign of a closed peer here, because a datagram may be empty; no
    // error is set.
    if (r <= 0) return 0;
    recvCounter_ += static_cast<uint64_t>(r);
    Status(HR_ReadCount, std::to_string(r));
    if (OnMonitor) OnMonitor(*this, false, buffer, r);
    return r;
}

}  // namespace skorvel
