/*
 * Creates, connects and closes the client's TCP connections, and lets shut-down end their waits. A
 * record comes from tcp_new_connection, gets its socket in tcp_connect or tcp_connect_tls and
 * gives it back in tcp_close, which also frees the record when TCP_FREE_ON_CLOSE is set. Sockets
 * that a record takes on are listed in live_sockets under live_lock, so that tcp_abandon_waits can
 * shut them down from another thread. Failures are reported through one process-wide error code
 * beside the return value.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/network/tcp_client.h"
#include "mailcore/engine/network/tcp_internal.h"
#include "mailcore/engine/network/tls_binding.h"
#include "mailcore/engine/network/winsock_library.h"

namespace {

constexpr alloc_id ALLOC_TCP_CONNECTION = 12320;
constexpr int kWouldBlock = 10035;
constexpr int kInProgress = 10036;
// Counts failed closesocket calls. The 25th failure ends the loop in tcp_close, after 24 pauses of
// 250 ms, so a stuck close costs about 6 seconds.
constexpr int kCloseRetries = 25;

// Shared by all threads and connections: a later failure elsewhere overwrites it and success does
// not clear it, so read it straight after the call that failed.
volatile LONG last_error = 0;

// Sockets of open connections, so that shut-down can wake every thread
// waiting on one: a socket shut down makes its select and recv return at
// once, in this program or inside the TLS library.
volatile LONG abandoned = 0;
CRITICAL_SECTION live_lock;
// Builds the lock and the list on first use, whichever thread comes first, so no caller depends on
// the order of static initialisation.
INIT_ONCE live_once = INIT_ONCE_STATIC_INIT;
std::vector<SOCKET>* live_sockets;

BOOL CALLBACK init_live(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&live_lock);
    live_sockets = new std::vector<SOCKET>();
    return TRUE;
}

class live_guard {
public:
    live_guard() {
        InitOnceExecuteOnce(&live_once, init_live, nullptr, nullptr);
        EnterCriticalSection(&live_lock);
    }
    ~live_guard() { LeaveCriticalSection(&live_lock); }
    live_guard(const live_guard&) = delete;
    live_guard& operator=(const live_guard&) = delete;
};

// The socket is listed before the flag is read, while tcp_abandon_waits sets the flag before it
// takes the lock. Whoever gets the lock first, the socket is shut down: either the loop there
// finds it or the test here sees the flag.
void add_live(SOCKET s) {
    if (s == INVALID_SOCKET) return;
    live_guard lock;
    live_sockets->push_back(s);
    // Abandoned already: this one gets no wait either.
    if (abandoned) winsock().shutdown(s, SD_BOTH);
}

// Fills the gap with the last entry, as the order of the list carries no meaning. A socket that is
// not listed is ignored.
void remove_live(SOCKET s) {
    live_guard lock;
    for (size_t i = 0; i < live_sockets->size(); ++i) {
        if ((*live_sockets)[i] == s) {
            (*live_sockets)[i] = live_sockets->back();
            live_sockets->pop_back();
            return;
        }
    }
}

void local_time_text(char* out, size_t size) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::snprintf(out, size, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
}

// The socket leaves the list before it is closed. Windows may reuse a closed handle's value at
// once, and a stale entry would let tcp_abandon_waits shut down somebody else's socket.
void drop_socket(SOCKET s) {
    remove_live(s);
    winsock().shutdown(s, SD_BOTH);
    winsock().closesocket(s);
}

// Resolves host into address; false (logged, error 1) for a bad address.
bool resolve(tcp_connection* c, const char* host, in_addr* address) {
    const winsock_api& ws = winsock();
    if (is_dotted_address(host)) {
        unsigned long value = ws.inet_addr(host);
        if (value == INADDR_NONE) {
            tcp_log(c, "1: Bad address \"%s\"", host);
            tcp_set_error(TCP_BAD_ADDRESS);
            return false;
        }
        address->s_addr = value;
        return true;
    }
    hostent* entry = ws.gethostbyname(host);
    // Only IPv4 results are accepted and only the first address is used; there is no attempt at
    // the others if connecting to it fails.
    if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list || !entry->h_addr_list[0]) {
        tcp_log(c, "2: Bad address \"%s\"", host);
        tcp_set_error(TCP_BAD_ADDRESS);
        return false;
    }
    // Copied at once, because the hostent belongs to Winsock and the thread's next lookup may
    // overwrite it.
    std::memcpy(address, entry->h_addr_list[0], sizeof *address);
    return true;
}

// Waits for a non-blocking connect; true when the socket became writable.
bool wait_for_connect(tcp_connection* c) {
    const winsock_api& ws = winsock();
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms. The limit is tested only between rounds of up to two one-second selects, so the
    // wait can overrun it by about that much.
    while (GetTickCount() - start < c->timeout_ms && !tcp_waits_abandoned()) {
        fd_set failed;
        failed.fd_count = 1;
        failed.fd_array[0] = c->socket;
        timeval second{1, 0};
        // Winsock reports a failed non-blocking connect in the exception set, not in the writable
        // one, so both sets have to be asked.
        int result = ws.select(0, nullptr, nullptr, &failed, &second);
        if (result > 0) {
            tcp_log(c, "15: Peer connect failure");
            tcp_set_error(TCP_CONNECT_FAILED);
            return false;
        }
        if (result == 0) {
            fd_set writable;
            writable.fd_count = 1;
            writable.fd_array[0] = c->socket;
            result = ws.select(0, nullptr, &writable, nullptr, &second);
            if (result > 0) return true;
        }
        if (result < 0) {
            if (ws.WSAGetLastError() != kInProgress) break;
            Sleep(250);
        }
    }
    // Reached by the deadline, by abandonment and by a select error other than kInProgress; all
    // three are reported as a time-out.
    tcp_log(c, "6: Socket timeout");
    tcp_set_error(TCP_TIMEOUT_OR_IO);
    return false;
}

}  // namespace

// The flag goes up before the lock is taken, which add_live relies on. Nothing lowers it again, so
// a socket added later is shut down at once. The sockets here stay open and listed; their owners
// still have to close them.
void tcp_abandon_waits() {
    InterlockedExchange(&abandoned, 1);
    live_guard lock;
    if (!tcp_available()) return;
    for (SOCKET s : *live_sockets) winsock().shutdown(s, SD_BOTH);
}

bool tcp_waits_abandoned() { return abandoned != 0; }

int tcp_error_code() { return last_error; }
void tcp_set_error(int code) { InterlockedExchange(&last_error, code); }
int socket_error() { return tcp_last_error(); }

// A buffer size of zero or less and a time-out of zero select the defaults. The result is either a
// complete record or null, with whatever was allocated given back.
tcp_connection* tcp_new_connection(uint32_t flags, int buffer_size, uint32_t timeout_ms) {
    if (buffer_size <= 0) buffer_size = kTcpDefaultBufferSize;
    auto* c = static_cast<tcp_connection*>(tracked_calloc(static_cast<int>(sizeof(tcp_connection)),
                                                          ALLOC_TCP_CONNECTION));
    if (!c) return nullptr;
    c->read_buffer = static_cast<char*>(tracked_malloc(buffer_size + 1, ALLOC_TCP_CONNECTION));
    c->write_buffer = static_cast<char*>(tracked_malloc(buffer_size + 1, ALLOC_TCP_CONNECTION));
    if (!c->read_buffer || !c->write_buffer) {
        tracked_free(c->read_buffer);
        tracked_free(c->write_buffer);
        tracked_free(c);
        return nullptr;
    }
    // Has to be stored explicitly, since zero is a different value from INVALID_SOCKET, which the
    // transfer functions and tcp_close test for.
    c->socket = INVALID_SOCKET;
    c->flags = flags;
    c->buffer_size = buffer_size;
    c->timeout_ms = timeout_ms ? timeout_ms : kTcpDefaultTimeoutMs;
    c->log_on = session_logging_on() || (flags & TCP_ALWAYS_LOG);
    return c;
}

// Ends a TLS session but leaves the socket alone, so a record that still holds one must go through
// tcp_close first.
void tcp_free_connection(tcp_connection* c) {
    if (!c) return;
    if (c->flags & TCP_SECURE) {
        end_tls_session(c);
    }
    tracked_free(c->read_buffer);
    tracked_free(c->write_buffer);
    tracked_free(c);
}

// Returns the socket, which the record keeps as well, or -1 with the error code set. The record
// must hold no open socket on entry, because c->socket is overwritten without closing the old one.
// Counters and buffer positions start again from zero, so a record can be reused after tcp_close.
SOCKET tcp_connect(const char* host, int port, tcp_connection* c) {
    if (!c || !host || !tcp_available()) {
        tcp_set_error(TCP_SOCKET_OR_TLS);
        return static_cast<SOCKET>(-1);
    }
    const winsock_api& ws = winsock();
    c->read_count = c->read_position = c->write_count = 0;
    c->bytes_read = c->bytes_written = 0;
    if (!c->timeout_ms) c->timeout_ms = kTcpDefaultTimeoutMs;
    char now[32];
    local_time_text(now, sizeof now);
    tcp_log(c, "--- %s ---", now);
    tcp_log(c, "Connect to '%s', timeout %u.", host, c->timeout_ms / 1000);

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = ws.htons(static_cast<u_short>(port));
    if (!resolve(c, host, &peer.sin_addr)) return static_cast<SOCKET>(-1);

    c->socket = ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (c->socket == INVALID_SOCKET) {
        int code = socket_error();
        tcp_log(c, "3: Socket failed, %d (%s)", code, winsock_error_text(code));
        tcp_set_error(TCP_SOCKET_OR_TLS);
        return static_cast<SOCKET>(-1);
    }
    // Listed before connecting, so that shut-down can also end a connect in progress.
    add_live(c->socket);
    bool blocking = tcp_blocking_io();
    u_long on = 1;
    // In blocking mode the socket stays as Winsock made it, and connect itself does the waiting,
    // not bounded by timeout_ms.
    if (!blocking && ws.ioctlsocket(c->socket, FIONBIO, &on) != 0) {
        int code = socket_error();
        tcp_log(c, "4: Nonblocking failure, %d (%s)", code, winsock_error_text(code));
        tcp_set_error(TCP_SOCKET_OR_TLS);
        drop_socket(c->socket);
        c->socket = INVALID_SOCKET;
        return static_cast<SOCKET>(-1);
    }
    for (;;) {
        if (ws.connect(c->socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) return c->socket;
        int code = socket_error();
        if (code == kInProgress && !tcp_waits_abandoned()) {
            Sleep(250);
            continue;
        }
        // The normal answer of a non-blocking connect: the attempt is under way and
        // wait_for_connect learns how it ends.
        if (code == kWouldBlock) {
            if (wait_for_connect(c)) return c->socket;
            break;
        }
        tcp_log(c, "5: Connect failed, %d (%s)", code, winsock_error_text(code));
        tcp_set_error(TCP_CONNECT_FAILED);
        break;
    }
    drop_socket(c->socket);
    c->socket = INVALID_SOCKET;
    return static_cast<SOCKET>(-1);
}

SOCKET tcp_connect_tls(const char* host, int port, int, tcp_connection* c, const void* server_key,
                       uint32_t tls_flags) {
    SOCKET s = tcp_connect(host, port, c);
    if (s == static_cast<SOCKET>(-1)) return s;
    if (tcp_start_tls(c, static_cast<const tls_key_record*>(server_key), host, tls_flags)) return s;
    // Saved before tcp_close and set again after it, so the caller sees why TLS failed whatever
    // closing does to the code.
    int error = tcp_error_code();
    uint32_t keep = c->flags & TCP_FREE_ON_CLOSE;
    c->flags &= ~TCP_FREE_ON_CLOSE;  // the caller still owns the record
    tcp_close(c);
    // Writing to the record is possible only because the flag was off during tcp_close; otherwise
    // the record would be freed by now.
    c->flags |= keep;
    tcp_set_error(error);
    return static_cast<SOCKET>(-1);
}

// Text still held in write_buffer is not sent, so tcp_flush has to come first. A record without a
// socket closes successfully. With TCP_FREE_ON_CLOSE the record is gone on return, even when the
// result is -1.
int tcp_close(tcp_connection* c) {
    if (!c) return -1;
    int result = 0;
    // TLS ends while the socket is still open, because the library works on that same socket.
    if (c->flags & TCP_SECURE) end_tls_session(c);
    if (c->socket != INVALID_SOCKET && tcp_available()) {
        const winsock_api& ws = winsock();
        remove_live(c->socket);
        ws.shutdown(c->socket, SD_BOTH);
        int retries = 0;
        while (ws.closesocket(c->socket) != 0) {
            int code = socket_error();
            tcp_log(c, "00: Warning, close error %d (%s)", code, winsock_error_text(code));
            if (code != kWouldBlock && code != kInProgress) {
                tcp_log(c, "11: Close error?\?! (%d)", code);
                result = -1;
                break;
            }
            if (++retries >= kCloseRetries) {
                tcp_log(c, "12: Close retry failure (%d).", code);
                result = -1;
                break;
            }
            Sleep(250);
        }
    }
    // Forgotten even after a failed close, so a second tcp_close cannot act on a handle value that
    // may belong to another socket by then.
    c->socket = INVALID_SOCKET;
    if (result == 0) {
        char now[32];
        local_time_text(now, sizeof now);
        tcp_log(c, "--- Connection closed normally at %s. ---", now);
        tcp_log(c, "");
    }
    if (c->flags & TCP_FREE_ON_CLOSE) tcp_free_connection(c);
    return result;
}

// The previous socket is neither shut down nor closed; it passes to the caller together with the
// duty to close it. INVALID_SOCKET detaches the current one, as add_live ignores that value.
SOCKET tcp_set_socket(tcp_connection* c, SOCKET socket) {
    SOCKET previous = c->socket;
    if (previous != INVALID_SOCKET) remove_live(previous);
    c->socket = socket;
    add_live(socket);
    return previous;
}

// A change made after tcp_start_tls bounds the loop in tcp_receive, but not the socket's own
// receive time-out, which is set once during that call.
uint32_t tcp_set_timeout(tcp_connection* c, uint32_t timeout_ms) {
    uint32_t previous = c->timeout_ms;
    c->timeout_ms = timeout_ms ? timeout_ms : kTcpDefaultTimeoutMs;
    return previous;
}

// Has to be called before TLS starts, as tcp_start_tls reads the pin. Null turns pinning off. An
// empty text turns it on with nothing to compare yet: the first peer's fingerprint is then stored
// in the record.
void tcp_set_peer_fingerprint(tcp_connection* c, const char* fingerprint) {
    c->pin_peer = fingerprint != nullptr;
    std::snprintf(c->pinned_fingerprint, sizeof c->pinned_fingerprint, "%s", fingerprint ? fingerprint : "");
}
