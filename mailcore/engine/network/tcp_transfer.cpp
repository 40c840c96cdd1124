// The read and raw write functions, in the non-blocking set (which can carry
// TLS) and the blocking set that the TOLVANE32 value 0x400 selects.
#include <windows.h>

#include "mailcore/engine/network/tcp_client.h"
#include "mailcore/engine/network/tcp_internal.h"
#include "mailcore/engine/network/tls_binding.h"
#include "mailcore/engine/network/winsock_library.h"

namespace {

constexpr int kWouldBlock = 10035;
constexpr int kInProgress = 10036;

// >0 ready, 0 not yet, -1 failed (logged). One second at most.
int wait_ready(tcp_connection* c, bool for_write, bool blocking) {
    fd_set set;
    set.fd_count = 1;
    set.fd_array[0] = c->socket;
    timeval second{1, 0};
    int result = winsock().select(0, for_write ? nullptr : &set, for_write ? &set : nullptr, nullptr, &second);
    if (result >= 0) return result;
    int code = socket_error();
    // Counts as not ready yet after a short pause, which keeps the caller's loop from spinning.
    if (code == kInProgress) {
        Sleep(blocking ? 250 : 55);
        return 0;
    }
    if (blocking && for_write) {
        tcp_log(c, "14: Select error %d (%s)", code, winsock_error_text(code));
    } else {
        tcp_log(c, "13: Select error %d (%s)", code, winsock_error_text(code));
    }
    return -1;
}

// Abandonment counts as an expired time-out, so the loops need one test for both and report both
// in the same way.
bool past(DWORD start, uint32_t timeout_ms) {
    return GetTickCount() - start >= timeout_ms || tcp_waits_abandoned();
}

}  // namespace

// With exact 0 the first bytes to arrive end the call; a positive value waits for that many,
// limited by size, so exact 10 with size 4 waits for 4; a negative value waits until size is
// filled. A close by the peer returns the bytes so far, and a time-out returns 0 even if some had
// arrived.
int tcp_receive(tcp_connection* c, char* buffer, int size, int exact) {
    if (!c || c->socket == INVALID_SOCKET || size <= 0 || !tcp_available()) {
        tcp_set_error(TCP_TIMEOUT_OR_IO);
        return -1;
    }
    const winsock_api& ws = winsock();
    bool blocking = tcp_blocking_io();
    int wanted = exact > 0 ? (exact < size ? exact : size) : size;
    int got = 0;
    // The clock covers the whole call and is not restarted when data arrives.
    DWORD start = GetTickCount();
    while (got < wanted) {
        if (past(start, c->timeout_ms)) {
            tcp_log(c, "8: Socket read timeout");
            tcp_set_error(TCP_TIMEOUT_OR_IO);
            return 0;
        }
        int received = 0;
        // Secure data skips select, because the library may already hold decrypted bytes that
        // select on the socket cannot show.
        if (c->flags & TCP_SECURE) {
            int status = tls_pop(c, buffer + got, wanted - got, &received);
            if (status < 0) {
                tcp_set_error(TCP_TIMEOUT_OR_IO);
                return -1;
            }
            if (status == TLS_POP_CLOSED) return got;
            if (received == 0) continue;  // nothing yet
        } else {
            int ready = wait_ready(c, false, blocking);
            if (ready < 0) {
                tcp_set_error(TCP_TIMEOUT_OR_IO);
                return -1;
            }
            if (ready == 0) continue;
            received = ws.recv(c->socket, buffer + got, wanted - got, 0);
            if (received < 0) {
                int code = socket_error();
                // The socket may have nothing to give even after select called it ready; the loop
                // then tests the deadline and waits again.
                if (code == kWouldBlock && !blocking) continue;
                if (code == kInProgress) {
                    Sleep(blocking ? 100 : 55);
                    continue;
                }
                tcp_log(c, "7: Socket read error %d (%s)", code, winsock_error_text(code));
                tcp_set_error(TCP_TIMEOUT_OR_IO);
                return -1;
            }
            if (received == 0) return got;  // the peer closed
        }
        got += received;
        if (!exact) break;
    }
    return got;
}

// Returns the full length, 0 on a time-out or for no data, or -1 on an error, but not a partial
// count. After a failure part of the data may already have gone out.
int tcp_send_raw(tcp_connection* c, const char* data, int length) {
    if (!c || c->socket == INVALID_SOCKET || !tcp_available()) {
        tcp_set_error(TCP_TIMEOUT_OR_IO);
        return -1;
    }
    if (length <= 0) return 0;
    // The library does the waiting on this path; the time-out loop below does not apply to it.
    if (c->flags & TCP_SECURE) {
        if (tls_push(c, data, length) != 1) {
            tcp_set_error(TCP_TIMEOUT_OR_IO);
            return -1;
        }
        return length;
    }
    const winsock_api& ws = winsock();
    bool blocking = tcp_blocking_io();
    int sent = 0;
    DWORD start = GetTickCount();
    for (bool first = true; sent < length; first = false) {
        // The first round skips the test, so at least one attempt is made even if the waits have
        // been abandoned.
        if (!first && past(start, c->timeout_ms)) {
            tcp_log(c, "10: Socket write timeout");
            tcp_set_error(TCP_TIMEOUT_OR_IO);
            return 0;
        }
        int ready = wait_ready(c, true, blocking);
        if (ready < 0) {
            tcp_set_error(TCP_TIMEOUT_OR_IO);
            return -1;
        }
        if (ready == 0) {
            Sleep(1);
            continue;
        }
        int written = ws.send(c->socket, data + sent, length - sent, 0);
        if (written < 0) {
            int code = socket_error();
            if (code == kWouldBlock || code == kInProgress) {
                Sleep(blocking ? 250 : 1);
                continue;
            }
            tcp_log(c, "9: Socket write error %d (%s)", code, winsock_error_text(code));
            tcp_set_error(TCP_TIMEOUT_OR_IO);
            return -1;
        }
        // send may take only a part: of 1000 bytes with 600 taken, the next round offers the 400
        // from data + 600.
        sent += written;
    }
    return length;
}
