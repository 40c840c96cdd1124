// TLS sessions over a connected socket the caller owns: a client checks the
// server's certificate chain and name unless its caller pins the
// certificate's fingerprint instead (CRYPT_SESSINFO_VERIFY_PEER 0).
#include <winsock2.h>

#include <cstring>

#include <mbedtls/cipher.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl_ciphersuites.h>

#include "mailcore/cl32/cl32_objects.h"

namespace cl32 {
namespace {

// The handshake's limit when the caller's socket has no receive time-out
// of its own; one that has one (SO_RCVTIMEO) sets the limit of each wait.
constexpr uint32_t kHandshakeTimeoutMs = 30000;
// A read waits this long for data before it tells its caller "nothing yet",
// so the caller's own time-out decides.
constexpr uint32_t kPopWaitMs = 1000;

// Write callback for mbedtls. It may report fewer bytes than asked for, and the library then sends
// the rest; a full buffer on a non-blocking socket becomes "want write" rather than a failure.
int send_to_socket(void* context, const unsigned char* data, size_t length) {
    SOCKET s = *static_cast<SOCKET*>(context);
    int sent = send(s, reinterpret_cast<const char*>(data), static_cast<int>(length), 0);
    if (sent >= 0) return sent;
    return WSAGetLastError() == WSAEWOULDBLOCK ? MBEDTLS_ERR_SSL_WANT_WRITE : MBEDTLS_ERR_NET_SEND_FAILED;
}

// Read callback with a time limit. It waits in select first, because recv alone would block for as
// long as the socket's own settings allow; a zero limit goes straight to recv.
int receive_from_socket(void* context, unsigned char* data, size_t length, uint32_t timeout_ms) {
    SOCKET s = *static_cast<SOCKET*>(context);
    if (timeout_ms) {
        fd_set readable;
        readable.fd_count = 1;
        readable.fd_array[0] = s;
        // Splits milliseconds into seconds and microseconds: 1500 gives 1 and 500000.
        timeval wait{static_cast<long>(timeout_ms / 1000), static_cast<long>((timeout_ms % 1000) * 1000)};
        int ready = select(0, &readable, nullptr, nullptr, &wait);
        if (ready == 0) return MBEDTLS_ERR_SSL_TIMEOUT;
        if (ready < 0) return MBEDTLS_ERR_NET_RECV_FAILED;
    }
    int got = recv(s, reinterpret_cast<char*>(data), static_cast<int>(length), 0);
    // A result of 0, the peer's orderly end of the stream, is passed on as it is; the library
    // tells it apart from an error.
    if (got >= 0) return got;
    int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK) return MBEDTLS_ERR_SSL_WANT_READ;
    return code == WSAECONNRESET ? MBEDTLS_ERR_NET_CONN_RESET : MBEDTLS_ERR_NET_RECV_FAILED;
}

uint32_t handshake_limit_ms(SOCKET s) {
    DWORD limit = 0;
    int size = sizeof limit;
    // Windows keeps this option as a DWORD of milliseconds in which 0 means no limit. A value of
    // 5000 is returned unchanged, while 0 or a failed query falls back to the default.
    if (getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&limit), &size) == 0 && limit > 0) return limit;
    return kHandshakeTimeoutMs;
}

// Records the failure in the session and picks the code for the caller: a rejected certificate is
// INVALID, an expired wait is TIMEOUT, and everything else, including a failed set-up step, is
// BADDATA.
int handshake_failure(session_object& s, int status) {
    std::string message = mbedtls_text(status);
    int result = CRYPT_ERROR_BADDATA;
    if (status == MBEDTLS_ERR_X509_CERT_VERIFY_FAILED) {
        char reasons[512] = "";
        // The library writes one reason per line, each with a line break. The loops below drop the
        // last break and turn the inner ones into semicolons, so two reasons "A" and "B" become
        // "A;B" on a single line.
        mbedtls_x509_crt_verify_info(reasons, sizeof reasons, "", mbedtls_ssl_get_verify_result(&s.ssl));
        message = reasons;
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        for (char& c : message)
            if (c == '\n') c = ';';
        result = CRYPT_ERROR_INVALID;
    } else if (status == MBEDTLS_ERR_SSL_TIMEOUT) {
        result = CRYPT_ERROR_TIMEOUT;
    }
    s.fail(CRYPT_SESSINFO_ACTIVE, status, message);
    return result;
}

// "AES-256-GCM" gives "AES", "GCM" and 32 bytes.
const mbedtls_cipher_info_t* session_cipher(session_object& s) {
    // The session gives only the suite's name, so the name is looked up again to reach the cipher
    // type behind it.
    const mbedtls_ssl_ciphersuite_t* suite =
        mbedtls_ssl_ciphersuite_from_string(mbedtls_ssl_get_ciphersuite(&s.ssl));
    return suite ? mbedtls_cipher_info_from_type(suite->cipher) : nullptr;
}

}  // namespace

// Configures, connects and runs the handshake in one blocking call. The settings must be in place
// before mbedtls_ssl_setup and the callbacks before the handshake; active is set only at the very
// end, so a failure at any step leaves the data functions refusing to work.
int activate_session(session_object& s) {
    if (s.active) return CRYPT_ERROR_INITED;
    if (s.socket == INVALID_SOCKET) return CRYPT_ERROR_NOTINITED;
    mbedtls_ctr_drbg_context* rng = random_generator();
    if (!rng) return CRYPT_ERROR_FAILED;
    int status = mbedtls_ssl_config_defaults(&s.config, s.server ? MBEDTLS_SSL_IS_SERVER : MBEDTLS_SSL_IS_CLIENT,
                                             MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
    if (status) return handshake_failure(s, status);
    mbedtls_ssl_conf_rng(&s.config, random_bytes, rng);
    mbedtls_ssl_conf_read_timeout(&s.config, handshake_limit_ms(s.socket));
    if (s.server) {
        // The server needs both halves: the private key and the certificate that goes with it,
        // stored as DER bytes in the same context.
        if (!s.private_key || !s.private_key->has_key || s.private_key->certificate.empty()) {
            s.fail(CRYPT_SESSINFO_PRIVATEKEY, 0, "no server key with a certificate");
            return CRYPT_ERROR_NOTINITED;
        }
        status = mbedtls_x509_crt_parse_der(&s.own_certificate, s.private_key->certificate.data(),
                                            s.private_key->certificate.size());
        // The configuration keeps pointers to the certificate and the key, so both must live as
        // long as the session uses them.
        if (!status) status = mbedtls_ssl_conf_own_cert(&s.config, &s.own_certificate, &s.private_key->key);
        if (status) return handshake_failure(s, status);
        mbedtls_ssl_conf_authmode(&s.config, MBEDTLS_SSL_VERIFY_NONE);
    } else if (s.verify_peer) {
        mbedtls_ssl_conf_authmode(&s.config, MBEDTLS_SSL_VERIFY_REQUIRED);
        mbedtls_ssl_conf_ca_chain(&s.config, trust_anchors(), nullptr);
    } else {
        // The handshake goes on whatever the check finds, but the peer's certificate is still
        // received, so the caller can fetch it through CRYPT_SESSINFO_RESPONSE and compare its
        // fingerprint.
        mbedtls_ssl_conf_authmode(&s.config, MBEDTLS_SSL_VERIFY_OPTIONAL);
    }
    status = mbedtls_ssl_setup(&s.ssl, &s.config);
    if (!status && !s.server) {
        // A trusted chain alone does not show that the certificate belongs to this host, so a
        // verifying client must have a name. With verification off the name is optional.
        if (s.verify_peer && s.server_name.empty()) {
            s.fail(CRYPT_SESSINFO_SERVER_NAME, 0, "no server name to check the certificate against");
            return CRYPT_ERROR_NOTINITED;
        }
        if (!s.server_name.empty()) status = mbedtls_ssl_set_hostname(&s.ssl, s.server_name.c_str());
    }
    if (status) return handshake_failure(s, status);
    // The library stores the address of s.socket, so the session object must not move while the
    // connection is in use. The plain receive callback is null because the one with a time limit
    // takes its place.
    mbedtls_ssl_set_bio(&s.ssl, &s.socket, send_to_socket, nullptr, receive_from_socket);
    // "Want read" and "want write" mean only that the socket was not ready; calling again resumes
    // the handshake where it stopped.
    while ((status = mbedtls_ssl_handshake(&s.ssl)) != 0) {
        if (status != MBEDTLS_ERR_SSL_WANT_READ && status != MBEDTLS_ERR_SSL_WANT_WRITE)
            return handshake_failure(s, status);
    }
    // The TLS context reads its configuration through a pointer, so the new limit applies to the
    // reads that follow. Set any earlier, it would cut the handshake's own waits to one second.
    mbedtls_ssl_conf_read_timeout(&s.config, kPopWaitMs);
    s.active = true;
    return CRYPT_OK;
}

int session_attribute(session_object& s, int attribute, int* value) {
    switch (attribute) {
    case CRYPT_SESSINFO_ACTIVE: *value = s.active ? 1 : 0; return CRYPT_OK;
    case CRYPT_CTXINFO_KEYSIZE: {
        // The cipher is known only after the handshake. Its key length is kept in bits and
        // answered in bytes, so 256 becomes 32.
        const mbedtls_cipher_info_t* cipher = s.active ? session_cipher(s) : nullptr;
        if (!cipher) return CRYPT_ERROR_NOTINITED;
        *value = static_cast<int>(cipher->key_bitlen / 8);
        return CRYPT_OK;
    }
    case CRYPT_SESSINFO_RESPONSE: {
        const mbedtls_x509_crt* peer = s.active ? mbedtls_ssl_get_peer_cert(&s.ssl) : nullptr;
        // No certificate is at hand before the handshake, nor on a server session, which asks its
        // client for none.
        if (!peer) return CRYPT_ERROR_NOTFOUND;
        *value = certificate_from_der(bytes(peer->raw.p, peer->raw.p + peer->raw.len));
        return *value ? CRYPT_OK : CRYPT_ERROR_MEMORY;
    }
    default:
        return CRYPT_ERROR_PARAM2;
    }
}

int session_attribute_string(session_object& s, int attribute, void* value, int* length) {
    const mbedtls_cipher_info_t* cipher = s.active ? session_cipher(s) : nullptr;
    if (attribute != CRYPT_CTXINFO_NAME_ALGO && attribute != CRYPT_CTXINFO_NAME_MODE) return CRYPT_ERROR_PARAM2;
    if (!cipher || !cipher->name) return CRYPT_ERROR_NOTINITED;
    std::string name = cipher->name;
    // In "CHACHA20-POLY1305" both searches find position 8, giving "CHACHA20" and "POLY1305". A
    // name without a dash is all algorithm, and its mode is empty.
    size_t first = name.find('-'), last = name.rfind('-');
    std::string part = attribute == CRYPT_CTXINFO_NAME_ALGO ? name.substr(0, first)
                                                             : (last == std::string::npos ? "" : name.substr(last + 1));
    return give_bytes(part.data(), static_cast<int>(part.size()), value, length);
}

// Sends the whole buffer or fails. On failure *copied holds what the library had accepted by then,
// and a length of 0 succeeds without a write.
int push_session_data(session_object& s, const void* data, int length, int* copied) {
    *copied = 0;
    if (!s.active) return CRYPT_ERROR_NOTINITED;
    const auto* p = static_cast<const unsigned char*>(data);
    while (*copied < length) {
        int written = mbedtls_ssl_write(&s.ssl, p + *copied, static_cast<size_t>(length - *copied));
        // mbedtls needs an interrupted write repeated with the same arguments; *copied has not
        // changed, so the next pass does exactly that.
        if (written == MBEDTLS_ERR_SSL_WANT_WRITE || written == MBEDTLS_ERR_SSL_WANT_READ) continue;
        if (written < 0) {
            s.fail(CRYPT_SESSINFO_ACTIVE, written, mbedtls_text(written));
            return CRYPT_ERROR_WRITE;
        }
        *copied += written;
    }
    return CRYPT_OK;
}

// Makes one read, so the caller may get less than it asked for and must go by *copied.
int pop_session_data(session_object& s, void* data, int length, int* copied) {
    *copied = 0;
    if (!s.active) return CRYPT_ERROR_NOTINITED;
    int got = mbedtls_ssl_read(&s.ssl, static_cast<unsigned char*>(data), static_cast<size_t>(length));
    if (got > 0) {
        *copied = got;
        return CRYPT_OK;
    }
    // Nothing arrived within the wait. The session stays active and the caller may simply ask
    // again.
    if (got == MBEDTLS_ERR_SSL_TIMEOUT || got == MBEDTLS_ERR_SSL_WANT_READ || got == MBEDTLS_ERR_SSL_WANT_WRITE)
        return CRYPT_ERROR_TIMEOUT;
    // A closing alert, a plain end of stream and a reset connection all count as the end of the
    // data, not as a read error.
    if (got == 0 || got == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY || got == MBEDTLS_ERR_NET_CONN_RESET)
        return CRYPT_ERROR_COMPLETE;
    s.fail(CRYPT_SESSINFO_ACTIVE, got, mbedtls_text(got));
    return CRYPT_ERROR_READ;
}

// Tells the peer that no more data follows, but leaves the socket open for its owner. A second
// call finds active false and sends nothing.
void close_session(session_object& s) {
    if (s.active) mbedtls_ssl_close_notify(&s.ssl);
    s.active = false;
}

}  // namespace cl32
