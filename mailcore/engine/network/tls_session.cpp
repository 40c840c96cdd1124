// TLS sessions on the TCP client's connections, through cl32.dll.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "mailcore/engine/network/cryptlib_entries.h"
#include "mailcore/engine/network/tcp_internal.h"
#include "mailcore/engine/network/tls_binding.h"
#include "mailcore/engine/network/winsock_library.h"
#include "common/text/case_fold.h"

namespace {

// The initial values stay in place when the library cannot supply a detail, so the log lines can
// print every field without a test.
struct error_details {
    int locus = 0, type = 0, code = 0;
    char message[128] = "";
};

// Asks the session object itself, so it has to run before that session is destroyed.
error_details details_of(int session) {
    error_details d;
    const cryptlib_entries* cl = cryptlib();
    if (!cl || !cl->get_attribute) return d;
    cl->get_attribute(session, CRYPT_ATTRIBUTE_ERRORLOCUS, &d.locus);
    cl->get_attribute(session, CRYPT_ATTRIBUTE_ERRORTYPE, &d.type);
    cl->get_attribute(session, CRYPT_ATTRIBUTE_INT_ERRORCODE, &d.code);
    int length = sizeof d.message - 1;
    // cryptlib returns the text without a null, and the length is checked before it serves as an
    // index. On failure the buffer may hold a partial text, hence the reset.
    if (cl->get_attribute_string &&
        cl->get_attribute_string(session, CRYPT_ATTRIBUTE_INT_ERRORMESSAGE, d.message, &length) == CRYPT_OK &&
        length >= 0 && length < static_cast<int>(sizeof d.message)) {
        d.message[length] = '\0';
    } else {
        d.message[0] = '\0';
    }
    return d;
}

// The common exit for errors after the session exists; it returns 0 so that tcp_start_tls can pass
// the result straight on. The socket stays open for the caller to close, as tcp_connect_tls does.
int fail_session(tcp_connection* c, int session) {
    if (session) cryptlib()->destroy_session(session);
    c->tls_session = 0;
    c->flags &= ~TCP_SECURE;
    tcp_set_error(TCP_SOCKET_OR_TLS);
    return 0;
}

// Writes "?" when the time cannot be converted or the text does not fit, so the log line stays
// complete.
void date_text(int64_t when, char* out, size_t size) {
    time_t t = static_cast<time_t>(when);
    struct tm local;
    if (localtime_s(&local, &t) != 0 || !std::strftime(out, size, "%a %b %d %H:%M:%S %Y", &local))
        std::snprintf(out, size, "%s", "?");
}

void log_established(tcp_connection* c, bool server) {
    // Leaves early, because the queries below ask the library for details that serve the log
    // alone.
    if (!c->log_on) return;
    char description[160];
    describe_tls_session(c->tls_session, description, sizeof description);
    tcp_log(c, "[*] SSL/TLS session established: %s", description);
    if (server) return;
    tls_peer_summary peer;
    bool known = get_peer_certificate_info(c->tls_session, TLS_PEER_SUBJECT | TLS_PEER_VALIDITY |
                                                               TLS_PEER_FINGERPRINT, &peer) == 1;
    tcp_log(c, "[*] Certificate user is %s", known && peer.subject[0] ? peer.subject : "unavailable");
    if (known) {
        char from[64], to[64];
        date_text(peer.valid_from, from, sizeof from);
        date_text(peer.valid_to, to, sizeof to);
        tcp_log(c, "[*] Certificate is valid from %s to %s", from, to);
    }
    // Shows 40 digits at most, which is a full 20-byte hash; a longer fingerprint is cut in the
    // log but not in the summary.
    tcp_log(c, "[*] Certificate fingerprint is %.40s", known && peer.fingerprint[0] ? peer.fingerprint : "unavailable");
}

}  // namespace

// Runs the handshake on a socket that is already connected. tls_session and TCP_SECURE are set
// only after every check has passed, so until then the transfer functions treat the connection as
// plain, and a failure leaves no half-open session in the record.
int tcp_start_tls(tcp_connection* c, const tls_key_record* server_key, const char* server_name, uint32_t flags) {
    if (!c) return 0;
    const cryptlib_entries* cl = cryptlib();
    bool server = (flags & TLS_SERVER) != 0;
    int session = 0;
    // Stands when the library or a needed entry is absent, so that case takes the same path and
    // log line as a failed creation.
    int status = CRYPT_ERROR_NOTINITED;
    if (cl && cl->create_session && cl->set_attribute && cl->destroy_session) {
        status = cl->create_session(&session, CRYPT_UNUSED, server ? CRYPT_SESSION_SSL_SERVER : CRYPT_SESSION_SSL);
        if (status == CRYPT_OK && server && server_key) {
            status = cl->set_attribute(session, CRYPT_SESSINFO_PRIVATEKEY, server_key->context);
            if (status != CRYPT_OK) {
                // Destroyed here because the error exit below returns without fail_session and
                // would leave the session behind.
                cl->destroy_session(session);
                session = 0;
            }
        }
    }
    if (status != CRYPT_OK) {
        tcp_log(c, "20: Error %d creating CryptLib session.", status);
        tcp_set_error(TCP_SOCKET_OR_TLS);
        return 0;
    }

    // cryptlib drives the socket itself, blocking, without send coalescing;
    // the socket's receive time-out is the connection's, which bounds the
    // library's every wait in the handshake.
    const winsock_api& ws = winsock();
    int one = 1;
    // FIONBIO with 0 puts the socket back into blocking mode, undoing what tcp_connect set for
    // non-blocking I/O.
    u_long blocking = 0;
    DWORD receive_limit = c->timeout_ms;
    if (!tcp_available() || ws.setsockopt(c->socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                                          sizeof one) != 0 ||
        ws.setsockopt(c->socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receive_limit),
                      sizeof receive_limit) != 0 ||
        ws.ioctlsocket(c->socket, FIONBIO, &blocking) != 0) {
        tcp_log(c, "25: SSL-level nonblocking failure, %X.", tcp_last_error());
        return fail_session(c, session);
    }
    // Set on the library as a whole and not on this session, so it is written anew before each
    // activation.
    cl->set_attribute(CRYPT_UNUSED, CRYPT_OPTION_SESSION_118, (flags & TLS_RELAXED_OPTION) ? 0 : 1);

    status = cl->set_attribute(session, CRYPT_SESSINFO_NETWORKSOCKET, static_cast<int>(c->socket));
    if (status != CRYPT_OK) {
        error_details d = details_of(session);
        tcp_log(c, "21: Error %d adding socket to CryptLib session (locus %d, type %d, code %d, '%.40s')", status,
                d.locus, d.type, d.code, d.message);
        return fail_session(c, session);
    }
    if (!server) {
        char address[16];
        const char* name = server_name;
        // Without a name the certificate is checked against the peer's numeric address.
        if (!name || !*name) {
            get_peer_address(c, address);
            name = address;
        }
        if (cl->set_attribute_string)
            cl->set_attribute_string(session, CRYPT_SESSINFO_SERVER_NAME, name, static_cast<int>(std::strlen(name)));
        // A pinned fingerprint replaces the chain and name checks.
        if (c->pin_peer) cl->set_attribute(session, CRYPT_SESSINFO_VERIFY_PEER, 0);
    }
    // Activating performs the handshake and returns when it is over. The key, the socket, the
    // server name and the verify setting therefore all have to be in place before this line.
    status = cl->set_attribute(session, CRYPT_SESSINFO_ACTIVE, 1);
    if (status != CRYPT_OK) {
        error_details d = details_of(session);
        tcp_log(c, "22: Error %d activating SSL session (locus %d, type %d, code %d, '%.60s')", status, d.locus,
                d.type, d.code, d.message);
        return fail_session(c, session);
    }
    // The certificate is known only after the handshake, yet the check still comes before
    // TCP_SECURE is set, so no caller's data goes to a peer that does not match.
    if (!server && c->pin_peer) {
        int match = check_peer_fingerprint(session, c->pinned_fingerprint);
        // Besides a match, 2 is accepted: the pin was empty and now holds this peer's fingerprint,
        // which later sessions on the same record are compared with.
        if (match != 1 && match != 2) {
            tcp_log(c, "22: Error %d activating SSL session (locus %d, type %d, code %d, '%.60s')",
                    CRYPT_ERROR_INVALID, CRYPT_SESSINFO_RESPONSE, 0, 0,
                    match == 0 ? "peer fingerprint differs from the pinned one" : "peer fingerprint unavailable");
            return fail_session(c, session);
        }
    }
    c->tls_session = session;
    c->flags |= TCP_SECURE;
    log_established(c, server);
    return 1;
}

// Also returns 1 when the library is not loaded or a query fails; the names are then empty and the
// key size is 0. Text longer than size is cut.
int describe_tls_session(int session, char* out, int size) {
    if (!out || size <= 0) return 0;
    char algorithm[64] = "", mode[64] = "";
    int key_size = 0;
    if (const cryptlib_entries* cl = cryptlib(); cl && cl->get_attribute_string && cl->get_attribute) {
        int length = sizeof algorithm - 1;
        if (cl->get_attribute_string(session, CRYPT_CTXINFO_NAME_ALGO, algorithm, &length) == CRYPT_OK &&
            length >= 0 && length < static_cast<int>(sizeof algorithm))
            algorithm[length] = '\0';
        length = sizeof mode - 1;
        if (cl->get_attribute_string(session, CRYPT_CTXINFO_NAME_MODE, mode, &length) == CRYPT_OK && length >= 0 &&
            length < static_cast<int>(sizeof mode))
            mode[length] = '\0';
        cl->get_attribute(session, CRYPT_CTXINFO_KEYSIZE, &key_size);
    }
    // cryptlib gives the key size in bytes: 16 becomes 128 bits.
    std::snprintf(out, static_cast<size_t>(size), "%s, %s mode, keysize %d bits", algorithm, mode, key_size * 8);
    return 1;
}

// Returns 1 once the certificate could be fetched, even if a requested part could not be read.
// Such a part stays empty or 0 from the memset, so callers test the fields as well as the result.
int get_peer_certificate_info(int session, int parts, tls_peer_summary* summary) {
    if (!summary) return 0;
    std::memset(summary, 0, sizeof *summary);
    const cryptlib_entries* cl = cryptlib();
    if (!cl || !cl->get_attribute || !cl->get_attribute_string || !cl->set_attribute) return 0;
    int certificate = 0;
    if (cl->get_attribute(session, CRYPT_SESSINFO_RESPONSE, &certificate) != CRYPT_OK) return 0;
    if (parts & TLS_PEER_SUBJECT) {
        char name[1024];
        int length = sizeof name - 1;
        // Selects the subject as the current name; the DN query that follows reads whichever name
        // is selected.
        cl->set_attribute(certificate, CRYPT_CERTINFO_SUBJECTNAME, CRYPT_UNUSED);
        if (cl->get_attribute_string(certificate, CRYPT_CERTINFO_DN, name, &length) == CRYPT_OK && length >= 0 &&
            length < static_cast<int>(sizeof name)) {
            name[length] = '\0';
            std::snprintf(summary->subject, sizeof summary->subject, "%s", name);
        }
    }
    if (parts & TLS_PEER_VALIDITY) {
        // cryptlib gives a time_t: 4 bytes where it is 32 bits wide, else 8.
        for (auto [attribute, out] : {std::pair{CRYPT_CERTINFO_VALIDFROM, &summary->valid_from},
                                      std::pair{CRYPT_CERTINFO_VALIDTO, &summary->valid_to}}) {
            unsigned char value[8] = {};
            int length = sizeof value;
            // A date that cannot be read stays 0, and the loop still tries the other one.
            if (cl->get_attribute_string(certificate, attribute, value, &length) != CRYPT_OK) continue;
            if (length == 4) {
                int32_t v;
                std::memcpy(&v, value, 4);
                *out = v;
            } else if (length == 8) {
                std::memcpy(out, value, 8);
            }
        }
    }
    if (parts & TLS_PEER_FINGERPRINT) {
        unsigned char hash[64];
        int length = sizeof hash;
        if (cl->get_attribute_string(certificate, CRYPT_CERTINFO_FINGERPRINT, hash, &length) == CRYPT_OK &&
            length > 0) {
            // 33 bytes become 66 digits, with a null 67 characters. Each snprintf puts two digits
            // at 2 * i and a null that the next one overwrites, so a 20-byte hash gives 40 digits.
            if (length > 33) length = 33;
            for (int i = 0; i < length; ++i) std::snprintf(summary->fingerprint + 2 * i, 3, "%02X", hash[i]);
        }
    }
    // The query for the certificate hands over a handle of its own, which has to be released apart
    // from the session.
    if (cl->destroy_cert) cl->destroy_cert(certificate);
    return 1;
}

// The stored form is plain upper-case digits and no separators are stripped from the given text,
// so a pin has to be written without them.
int check_peer_fingerprint(int session, char* fingerprint) {
    if (!fingerprint) return -1;
    tls_peer_summary peer;
    if (get_peer_certificate_info(session, TLS_PEER_FINGERPRINT, &peer) != 1 || !peer.fingerprint[0]) return -1;
    // The caller's buffer is written to here, so it must have room for kTcpFingerprintText bytes
    // even though it comes in empty.
    if (!fingerprint[0]) {
        std::snprintf(fingerprint, kTcpFingerprintText, "%s", peer.fingerprint);
        return 2;
    }
    return compare_text_nocase(fingerprint, peer.fingerprint) == 0 ? 1 : 0;
}

int tls_pop(tcp_connection* c, char* buffer, int size, int* received) {
    *received = 0;
    const cryptlib_entries* cl = cryptlib();
    int status = cl && cl->pop_data ? cl->pop_data(c->tls_session, buffer, size, received) : CRYPT_ERROR_NOTINITED;
    // A time-out of the library is no error: it normally means 0 bytes, and tcp_receive goes round
    // again until its own deadline has passed.
    if (status == CRYPT_OK || status == CRYPT_ERROR_TIMEOUT) return TLS_POP_OK;
    *received = 0;
    if (status == CRYPT_ERROR_COMPLETE) return TLS_POP_CLOSED;
    // Any other status is a real failure. The session is left in place, and tcp_close ends it
    // later.
    error_details d = details_of(c->tls_session);
    tcp_log(c, "18: SSL read error %d (locus %d, type %d, code %d, '%.60s')", status, d.locus, d.type, d.code,
            d.message);
    return -1;
}

// Pushes and flushes in turns, because the library may accept only part of the data at a time. If
// 40000 bytes are accepted as 16384, 16384 and 7232, there are three rounds, each flushed before
// the next.
int tls_push(tcp_connection* c, const char* data, int length) {
    const cryptlib_entries* cl = cryptlib();
    if (!cl || !cl->push_data || !cl->flush_data) return 0;
    int pushed = 0;
    while (pushed < length) {
        int accepted = 0;
        int status = cl->push_data(c->tls_session, data + pushed, length - pushed, &accepted);
        if (status != CRYPT_OK) {
            error_details d = details_of(c->tls_session);
            tcp_log(c, "19: SSL write error %d (locus %d, type %d, code %d, '%.60s')", status, d.locus, d.type,
                    d.code, d.message);
            return 0;
        }
        // A push that succeeds without taking anything would repeat for ever, so it counts as a
        // failure.
        if (accepted <= 0) return 0;
        pushed += accepted;
        status = cl->flush_data(c->tls_session);
        if (status != CRYPT_OK) {
            error_details d = details_of(c->tls_session);
            tcp_log(c, "24: SSL flush error %d (locus %d, type %d, code %d, '%.60s')", status, d.locus, d.type,
                    d.code, d.message);
            return 0;
        }
    }
    return 1;
}

// Does no harm when repeated, as tls_session is 0 after the first call. The fields are cleared
// even if destroying failed or the library is no longer loaded, so the same handle is not
// destroyed twice.
void end_tls_session(tcp_connection* c) {
    const cryptlib_entries* cl = cryptlib();
    if (cl && cl->destroy_session && c->tls_session) {
        int status = cl->destroy_session(c->tls_session);
        if (status != CRYPT_OK) tcp_log(c, "23: Error %d destroying CryptLib session.", status);
    }
    c->tls_session = 0;
    c->flags &= ~TCP_SECURE;
}
