// The objects behind cl32.dll's handles: contexts (RSA keys), certificates,
// keysets and TLS sessions, each with the error details of its last failure.
// Handles are small integers; the table is shared by every thread of the
// process, an object is used by one thread at a time.
#pragma once

#include <winsock2.h>

#include <memory>
#include <string>
#include <vector>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <mbedtls_time_abi.h>

#include "common/time_width.h"
#include "mailcore/engine/network/cryptlib_api.h"

// mbedTLS is a library compiled apart from this DLL; its records hold a
// time_t wherever it keeps a time. Compiled with another width than this
// DLL's (the 32-bit default of mingw-w64), its session record is 128 bytes
// where this DLL takes it to be 136 and its date checks call msvcrt's 32-bit
// time functions, which fail after January 2038. mbedtls_time_abi.h holds the
// sizes as the library was compiled (build-support/setup.sh writes it).
static_assert(sizeof(mbedtls_time_t) == MBEDTLS_ABI_TIME_T_SIZE,
              "mbedTLS was compiled with another time_t width than cl32.dll (see build-support/setup.sh)");
static_assert(sizeof(mbedtls_ssl_session) == MBEDTLS_ABI_SSL_SESSION_SIZE,
              "mbedTLS's session record has another size than cl32.dll takes it to have");

namespace cl32 {

typedef std::vector<unsigned char> bytes;

enum class kind { context, certificate, keyset, session };

struct object {
    explicit object(kind k) : type(k) {}
    virtual ~object() = default;
    kind type;
    // Error details (attributes 10 to 13).
    int error_type = 0;
    int error_locus = 0;
    int error_code = 0;
    std::string error_message;
    void fail(int locus, int code, const std::string& message) {
        error_locus = locus;
        error_code = code;
        error_message = message;
    }
};

struct context_object : object {
    context_object() : object(kind::context) { mbedtls_pk_init(&key); }
    ~context_object() override { mbedtls_pk_free(&key); }
    int algorithm = 0;
    bool has_key = false;
    mbedtls_pk_context key;
    std::string label;
    bytes certificate;  // DER of the certificate that came with the key from a keyset
};

struct certificate_object : object {
    certificate_object() : object(kind::certificate) { mbedtls_x509_crt_init(&parsed); }
    ~certificate_object() override { mbedtls_x509_crt_free(&parsed); }
    // While being built.
    bool self_signed = false;
    int public_key = 0;  // context handle
    std::string common_name, organisation, unit, email;
    // Once signed, read from a keyset or taken from a peer.
    bool complete = false;
    bytes der;
    mbedtls_x509_crt parsed;
};

struct keyset_object : object {
    keyset_object() : object(kind::keyset) {}
    std::string path;
    int options = 0;
    bool changed = false;
    std::string password;
    std::string label;
    bytes private_key;  // DER of the key, in memory only
    bytes certificate;
};

struct session_object : object {
    session_object() : object(kind::session) {
        mbedtls_ssl_init(&ssl);
        mbedtls_ssl_config_init(&config);
        mbedtls_x509_crt_init(&own_certificate);
    }
    ~session_object() override {
        mbedtls_ssl_free(&ssl);
        mbedtls_ssl_config_free(&config);
        mbedtls_x509_crt_free(&own_certificate);
    }
    bool server = false;
    bool active = false;
    bool verify_peer = true;
    SOCKET socket = INVALID_SOCKET;
    std::string server_name;
    std::shared_ptr<context_object> private_key;
    mbedtls_ssl_context ssl;
    mbedtls_ssl_config config;
    mbedtls_x509_crt own_certificate;
};

// A new handle for the object; 0 when the table is full.
int add_object(std::shared_ptr<object> item);
std::shared_ptr<object> find_object(int handle);
template <typename T>
std::shared_ptr<T> find(int handle, kind k) {
    std::shared_ptr<object> item = find_object(handle);
    return item && item->type == k ? std::static_pointer_cast<T>(item) : nullptr;
}
// 1 when the handle named an object of that kind.
bool remove_object(int handle, kind k);
void remove_all_objects();

// The process's random generator, seeded from the system at first use; null
// when it cannot be seeded.
mbedtls_ctr_drbg_context* random_generator();
int random_bytes(void* generator, unsigned char* out, size_t length);

// Global option 118: kept, read by nothing in this library.
void set_option_118(int value);

// The chain a client session checks its peer against: the system's root
// certificates and the certificates marked trusted in this process.
mbedtls_x509_crt* trust_anchors();
int add_trusted_certificate(const bytes& der);

// Certificates and contexts used by the other units.
int certificate_from_der(const bytes& der);
int sign_certificate(certificate_object& certificate, context_object& key);
int certificate_attribute(certificate_object& certificate, int attribute, void* value, int* length);
int set_certificate_text(certificate_object& certificate, int attribute, const std::string& text);
int set_certificate_value(certificate_object& certificate, int attribute, int value);

int generate_rsa_key(context_object& context);

int open_keyset(keyset_object& keyset, const char* path, int options);
int close_keyset(keyset_object& keyset);
int keyset_private_key(keyset_object& keyset, const char* label, const char* password, int* context_out);
int keyset_public_key(keyset_object& keyset, const char* label, int* certificate_out);
int keyset_add_private_key(keyset_object& keyset, context_object& key, const char* password);
int keyset_add_public_key(keyset_object& keyset, certificate_object& certificate);

int activate_session(session_object& session);
int session_attribute(session_object& session, int attribute, int* value);
int session_attribute_string(session_object& session, int attribute, void* value, int* length);
int push_session_data(session_object& session, const void* data, int length, int* copied);
int pop_session_data(session_object& session, void* data, int length, int* copied);
void close_session(session_object& session);

// Copies text into a caller's attribute buffer: the length is always set;
// the bytes only when value is not null.
int give_bytes(const void* data, int size, void* value, int* length);
std::string mbedtls_text(int code);

}  // namespace cl32
