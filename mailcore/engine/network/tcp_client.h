// The core's small TCP client: one connection record per connection with its
// own read and write buffers, connect with a time-out, line and block reads,
// buffered writes, numbered error lines in an optional per-connection session
// log, and TLS on top through the cryptlib binding (tls_binding.h).
#pragma once

#include <winsock2.h>

#include <cstdint>

enum tcp_connection_flags : uint32_t {
    TCP_FREE_ON_CLOSE = 0x01,
    TCP_COLLECT_WRITES = 0x02,  // writes wait in the buffer until it is full or flushed
    TCP_ALWAYS_LOG = 0x04,      // a session log even when session logging is off
    TCP_SECURE = 0x100,         // a TLS session is active
};

// The last TCP error (process-wide).
enum tcp_error : int {
    TCP_OK = 0,
    TCP_BAD_ADDRESS = 1,
    TCP_TIMEOUT_OR_IO = 2,
    TCP_SOCKET_OR_TLS = 4,
    TCP_CONNECT_FAILED = 5,
};

constexpr int kTcpDefaultBufferSize = 2048;
constexpr uint32_t kTcpDefaultTimeoutMs = 30000;
constexpr int kTcpFingerprintText = 67;  // 33 bytes as hexadecimal, and the terminator

struct tcp_connection {
    SOCKET socket;
    uint32_t timeout_ms;
    uint32_t flags;  // tcp_connection_flags
    char log_path[128];
    bool log_on;
    int buffer_size;
    char* read_buffer;
    int read_count;  // unread bytes
    int read_position;
    char* write_buffer;
    int write_count;  // pending bytes
    int tls_session;  // cryptlib session handle while TCP_SECURE
    int64_t bytes_read;
    int64_t bytes_written;
    // A peer fingerprint the TLS client insists on instead of the certificate
    // chain; set by tcp_set_peer_fingerprint. An empty text takes the
    // fingerprint of the first peer and keeps it here.
    bool pin_peer;
    char pinned_fingerprint[kTcpFingerprintText];
};

// Shut-down's own limit: every wait of the TCP client (connect, read, write,
// a TLS handshake) ends at once as a time-out, now and from then on, so no
// thread is held by a silent peer while the program ends.
void tcp_abandon_waits();
bool tcp_waits_abandoned();

int tcp_error_code();
void tcp_set_error(int code);

// A new record (buffer size 0: 2,048 bytes; time-out 0: the default), null
// when out of memory. tcp_free_connection destroys a TLS session it holds.
tcp_connection* tcp_new_connection(uint32_t flags, int buffer_size, uint32_t timeout_ms);
void tcp_free_connection(tcp_connection* connection);

// The socket, or -1 with the TCP error set.
SOCKET tcp_connect(const char* host, int port, tcp_connection* connection);
// Connects and starts TLS as a client with the host as server name; on a
// TLS failure the connection is closed.
SOCKET tcp_connect_tls(const char* host, int port, int ignored, tcp_connection* connection, const void* server_key,
                       uint32_t tls_flags);
// Ends TLS, shuts the socket down and closes it: 0, or -1. A record with
// TCP_FREE_ON_CLOSE is freed afterwards.
int tcp_close(tcp_connection* connection);

// One line with its line feed, at most size - 2 characters kept (the rest of
// a longer line is read and dropped); 0 at the end or on a failure.
int tcp_read_line(tcp_connection* connection, char* buffer, int size);
// Up to count bytes (at most size); the number stored.
int tcp_read_bytes(tcp_connection* connection, int count, char* buffer, int size);

// The text without its terminator; bytes written or a value below 1.
int tcp_write_text(tcp_connection* connection, const char* text);
// As tcp_write_text, then flushes unless keep_buffered.
int tcp_write_text_ex(int keep_buffered, tcp_connection* connection, const char* text);
int tcp_printf(tcp_connection* connection, const char* format, ...);
int tcp_printf_ex(int keep_buffered, tcp_connection* connection, const char* format, ...);
// Writes the pending bytes; the raw write's result, 1 when nothing waited.
int tcp_flush(tcp_connection* connection);

// The selected read function: the first data received (exact 0) or exactly
// that many bytes; 0 on a time-out, -1 on a failure, what arrived so far when
// the peer closed.
int tcp_receive(tcp_connection* connection, char* buffer, int size, int exact);
// The raw write: length once everything is written, 0 on a time-out, -1 on a
// failure.
int tcp_send_raw(tcp_connection* connection, const char* data, int length);

// One line in the connection's session log; the characters written.
int tcp_log(tcp_connection* connection, const char* format, ...);
// Directory (null: unchanged), file suffix (null: unchanged) and switch (-1:
// unchanged) of session logging.
void set_session_log_options(const char* directory, const char* suffix, int on);
int get_session_log_options(char* directory_out, int size);
// The connection's own log file (null: unchanged) and switch (-1: unchanged).
void set_connection_log(tcp_connection* connection, const char* path, int on);

SOCKET tcp_set_socket(tcp_connection* connection, SOCKET socket);
uint32_t tcp_set_timeout(tcp_connection* connection, uint32_t timeout_ms);
// The fingerprint (hexadecimal, case ignored) a TLS client accepts instead of
// a trusted certificate chain; an empty text accepts the first peer and keeps
// its fingerprint in the record. Null turns pinning off.
void tcp_set_peer_fingerprint(tcp_connection* connection, const char* fingerprint);

// The machine's host name; one made only of digits and dots in brackets.
char* get_local_host_name(char* buffer, int size);
// The peer's IPv4 address in network order, with its dotted text (at least 16
// bytes) when asked; 0 when unknown.
uint32_t get_peer_address(tcp_connection* connection, char* address_text_out);
// Digits and dots only, with at least three dots.
int is_dotted_address(const char* text);
