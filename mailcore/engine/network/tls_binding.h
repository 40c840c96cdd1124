// TLS for the core's TCP client and the handling of a server key and its
// certificate, through cryptlib's interface: cl32.dll (the functions) and
// cl32ui.dll (a certificate viewer), loaded at run time by name.
//
// As a client a session checks the peer's certificate chain against the
// trust anchors of cl32.dll and the server name against the certificate,
// unless the connection pins the peer's fingerprint (tcp_set_peer_fingerprint):
// then the fingerprint alone decides.
#pragma once

#include <cstdint>

#include "mailcore/engine/network/tcp_client.h"

enum tls_flags : uint32_t {
    TLS_RELAXED_OPTION = 0x200,  // the library's global option 118 set to 0 instead of 1
    TLS_SERVER = 0x400,
};

struct tls_key_record {
    char keyset_path[128];
    int certificate;
    int context;  // the private key
};

struct tls_peer_summary {
    char subject[128];
    char fingerprint[kTcpFingerprintText];  // upper-case hexadecimal
    int64_t valid_from;
    int64_t valid_to;
};

enum tls_peer_parts : int {
    TLS_PEER_SUBJECT = 1,
    TLS_PEER_VALIDITY = 4,
    TLS_PEER_FINGERPRINT = 8,
};

// Default of the keyset password setting.
constexpr const char* kDefaultKeysetPassword = "%7k-42~q";
constexpr const char* kKeyLabel = "Private key";

// cl32.dll from the program directory (else the system directory), its entry
// points, cryptInit; 1/0. A missing library leaves nothing loaded.
int load_cryptlib();
int cryptlib_loaded();
void unload_cryptlib();
int load_cryptlib_ui();
void unload_cryptlib_ui();

// The password that protects private keys in keyset files (null: the
// default).
void set_keyset_password(const char* password);

// Starts TLS on the connection's socket; 1, or 0 with TCP error 4 and the
// numbered session-log line. With TLS_SERVER the key record is the server's.
int tcp_start_tls(tcp_connection* connection, const tls_key_record* server_key, const char* server_name,
                  uint32_t flags);
// "%s, %s mode, keysize %d bits"; 1.
int describe_tls_session(int session, char* description_out, int size);
int get_peer_certificate_info(int session, int parts, tls_peer_summary* summary_out);
// 1 the peer's fingerprint equals the text (case ignored), 0 it differs, 2
// the text was empty and now holds the fingerprint (at least
// kTcpFingerprintText bytes), -1 the fingerprint cannot be read.
int check_peer_fingerprint(int session, char* fingerprint);

int create_self_signed_key(const char* keyset_path, const char* common_name, const char* organisation,
                           const char* unit, const char* email);
int create_self_signed_key_simple(const char* keyset_path, const char* common_name);
int save_key_to_keyset(int certificate, int context, const char* keyset_path);
tls_key_record* load_key_from_keyset(const char* keyset_path);
int free_key_record(tls_key_record* record);
int show_key_certificate(const char* keyset_path);

// Data on a secure connection, for the TCP client.
enum : int { TLS_POP_OK = 0, TLS_POP_CLOSED = 2 };
// TLS_POP_OK with the bytes received (0: none yet), TLS_POP_CLOSED when the
// peer ended the session, -1 on an error (logged).
int tls_pop(tcp_connection* connection, char* buffer, int size, int* received);
// 1 when everything was pushed and flushed, else 0 (logged).
int tls_push(tcp_connection* connection, const char* data, int length);
// Destroys the session and clears TCP_SECURE.
void end_tls_session(tcp_connection* connection);
