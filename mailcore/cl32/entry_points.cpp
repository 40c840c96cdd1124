// cl32.dll's exported functions: cryptlib's interface over the objects of
// this library. The subset the mail-server core relies on is implemented
// (sessions over a socket, RSA keys, self-signed certificates, keyset files,
// certificate import and trust); the other entries answer
// CRYPT_ERROR_NOTAVAIL.
#include <windows.h>

#include <cstring>

#include "mailcore/cl32/cl32_objects.h"

using namespace cl32;

namespace {

// keep shares ownership of the object, so the plain pointer stays valid for as long as the
// caller's keep lives, even if the handle is removed meanwhile.
object* any(int handle, std::shared_ptr<object>* keep) {
    *keep = find_object(handle);
    return keep->get();
}

// CRYPT_ERROR_PARAM2 here means "not one of the error details"; value is then untouched and
// cryptGetAttribute goes on to the attributes of the object's kind.
int error_attribute(object& o, int attribute, int* value) {
    switch (attribute) {
    case CRYPT_ATTRIBUTE_ERRORTYPE: *value = o.error_type; return CRYPT_OK;
    case CRYPT_ATTRIBUTE_ERRORLOCUS: *value = o.error_locus; return CRYPT_OK;
    case CRYPT_ATTRIBUTE_INT_ERRORCODE: *value = o.error_code; return CRYPT_OK;
    default: return CRYPT_ERROR_PARAM2;
    }
}

}  // namespace

extern "C" {

// Asking for the generator seeds it now, so a system without usable randomness shows at start-up
// and not at the first key or session.
int CRYPTLIB_CALL cryptInit() { return random_generator() ? CRYPT_OK : CRYPT_ERROR_FAILED; }
int CRYPTLIB_CALL cryptInitEx() { return cryptInit(); }
int CRYPTLIB_CALL cryptEnd() {
    remove_all_objects();
    return CRYPT_OK;
}

int CRYPTLIB_CALL cryptCreateContext(int* context, int user, int algorithm) {
    // The create calls share this pattern: the out pointer is checked first and the handle set to
    // 0 before anything else can fail. Since add_object gives 0 only for a full table, 0 never
    // names an object.
    if (!context) return CRYPT_ERROR_PARAM1;
    *context = 0;
    if (user != CRYPT_UNUSED) return CRYPT_ERROR_PARAM2;
    if (algorithm != CRYPT_ALGO_RSA) return CRYPT_ERROR_NOTAVAIL;
    // The context starts without key material: has_key stays false, and signing, storing or using
    // it in a session is refused until a key is there.
    auto c = std::make_shared<context_object>();
    c->algorithm = algorithm;
    *context = add_object(c);
    return *context ? CRYPT_OK : CRYPT_ERROR_MEMORY;
}

int CRYPTLIB_CALL cryptDestroyContext(int context) {
    // The kind is checked as well as the number, so the handle of a certificate or session is
    // refused here and its object stays.
    return remove_object(context, kind::context) ? CRYPT_OK : CRYPT_ERROR_PARAM1;
}

int CRYPTLIB_CALL cryptGenerateKey(int context) {
    auto c = find<context_object>(context, kind::context);
    // The key goes into the existing context, whose handle does not change.
    return c ? generate_rsa_key(*c) : CRYPT_ERROR_PARAM1;
}

int CRYPTLIB_CALL cryptCreateCert(int* certificate, int user, int type) {
    if (!certificate) return CRYPT_ERROR_PARAM1;
    *certificate = 0;
    if (user != CRYPT_UNUSED) return CRYPT_ERROR_PARAM2;
    if (type != CRYPT_CERTTYPE_CERTIFICATE) return CRYPT_ERROR_NOTAVAIL;
    *certificate = add_object(std::make_shared<certificate_object>());
    return *certificate ? CRYPT_OK : CRYPT_ERROR_MEMORY;
}

int CRYPTLIB_CALL cryptDestroyCert(int certificate) {
    return remove_object(certificate, kind::certificate) ? CRYPT_OK : CRYPT_ERROR_PARAM1;
}

int CRYPTLIB_CALL cryptSignCert(int certificate, int context) {
    auto c = find<certificate_object>(certificate, kind::certificate);
    auto key = find<context_object>(context, kind::context);
    // Both handles are looked up before either is judged; when both are wrong, the certificate is
    // the one reported.
    if (!c) return CRYPT_ERROR_PARAM1;
    if (!key) return CRYPT_ERROR_PARAM2;
    return sign_certificate(*c, *key);
}

// DER or PEM.
int CRYPTLIB_CALL cryptImportCert(const void* data, int length, int user, int* certificate) {
    if (!data || length <= 0) return CRYPT_ERROR_PARAM1;
    if (!certificate) return CRYPT_ERROR_PARAM4;
    *certificate = 0;
    // A copy is needed because a terminator is appended, and the caller's data is const and may
    // end exactly at length.
    bytes text(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + length);
    mbedtls_x509_crt parsed;
    mbedtls_x509_crt_init(&parsed);
    text.push_back(0);  // PEM is read as a C string
    // The size passed includes the added zero, which mbedtls requires before it looks for PEM. DER
    // carries its own length, so the extra byte is not read as part of the certificate. For PEM
    // with several certificates a positive status counts those that failed, and the import is then
    // refused as well.
    int status = mbedtls_x509_crt_parse(&parsed, text.data(), text.size());
    // The DER of the first certificate is parsed again into an object of its own; further
    // certificates in the same PEM text are dropped with parsed.
    if (status == 0) *certificate = certificate_from_der(bytes(parsed.raw.p, parsed.raw.p + parsed.raw.len));
    mbedtls_x509_crt_free(&parsed);
    if (status != 0) return CRYPT_ERROR_BADDATA;
    return *certificate ? CRYPT_OK : CRYPT_ERROR_MEMORY;
}

int CRYPTLIB_CALL cryptCreateSession(int* session, int user, int type) {
    if (!session) return CRYPT_ERROR_PARAM1;
    *session = 0;
    if (user != CRYPT_UNUSED) return CRYPT_ERROR_PARAM2;
    if (type != CRYPT_SESSION_SSL && type != CRYPT_SESSION_SSL_SERVER) return CRYPT_ERROR_NOTAVAIL;
    // TLS needs random numbers from the first handshake message on, so no session is created
    // without a generator.
    if (!random_generator()) return CRYPT_ERROR_FAILED;
    auto s = std::make_shared<session_object>();
    s->server = type == CRYPT_SESSION_SSL_SERVER;
    *session = add_object(s);
    return *session ? CRYPT_OK : CRYPT_ERROR_MEMORY;
}

int CRYPTLIB_CALL cryptDestroySession(int session) {
    auto s = find<session_object>(session, kind::session);
    if (!s) return CRYPT_ERROR_PARAM1;
    // The session is closed while its handle still stands, then taken from the table; s keeps the
    // object alive until this function returns.
    close_session(*s);
    remove_object(session, kind::session);
    return CRYPT_OK;
}

int CRYPTLIB_CALL cryptPushData(int session, const void* data, int length, int* copied) {
    auto s = find<session_object>(session, kind::session);
    if (!s) return CRYPT_ERROR_PARAM1;
    // Pushing 0 bytes is accepted, whereas cryptPopData asks for room for at least one byte.
    if (!data || length < 0) return CRYPT_ERROR_PARAM2;
    if (!copied) return CRYPT_ERROR_PARAM4;
    return push_session_data(*s, data, length, copied);
}

// Data goes out as it is pushed; nothing waits.
int CRYPTLIB_CALL cryptFlushData(int session) {
    return find<session_object>(session, kind::session) ? CRYPT_OK : CRYPT_ERROR_PARAM1;
}

int CRYPTLIB_CALL cryptPopData(int session, void* data, int length, int* copied) {
    auto s = find<session_object>(session, kind::session);
    if (!s) return CRYPT_ERROR_PARAM1;
    if (!data || length <= 0) return CRYPT_ERROR_PARAM2;
    // The count is a required output because a pop may bring fewer bytes than asked for, so the
    // caller must go by copied and not by length.
    if (!copied) return CRYPT_ERROR_PARAM4;
    return pop_session_data(*s, data, length, copied);
}

int CRYPTLIB_CALL cryptSetAttribute(int handle, int attribute, int value) {
    // CRYPT_UNUSED in place of a handle addresses the library as a whole, where a single option is
    // accepted.
    if (handle == CRYPT_UNUSED) {
        if (attribute != CRYPT_OPTION_SESSION_118) return CRYPT_ERROR_PARAM2;
        set_option_118(value);
        return CRYPT_OK;
    }
    std::shared_ptr<object> keep;
    object* o = any(handle, &keep);
    if (!o) return CRYPT_ERROR_PARAM1;
    // The type tag decides the cast, so each static_cast below is reached only for an object of
    // the matching kind.
    switch (o->type) {
    case kind::certificate:
        return set_certificate_value(static_cast<certificate_object&>(*o), attribute, value);
    case kind::session: {
        auto& s = static_cast<session_object&>(*o);
        switch (attribute) {
        case CRYPT_SESSINFO_PRIVATEKEY: {
            // Only a server session takes a key, and settings are refused while the session is
            // active.
            if (!s.server || s.active) return CRYPT_ERROR_PERMISSION;
            auto key = find<context_object>(value, kind::context);
            if (!key || !key->has_key) return CRYPT_ERROR_PARAM3;
            // The session shares ownership of the context, so the caller may destroy the context
            // handle afterwards without taking the key from the session.
            s.private_key = key;
            return CRYPT_OK;
        }
        case CRYPT_SESSINFO_NETWORKSOCKET:
            if (s.active) return CRYPT_ERROR_PERMISSION;
            // A SOCKET is wider than int in a 64-bit build. Going through unsigned fills the upper
            // half with zeros; a direct cast would extend the sign, turning 0x80000004 into
            // 0xFFFFFFFF80000004.
            s.socket = static_cast<SOCKET>(static_cast<unsigned>(value));
            return CRYPT_OK;
        case CRYPT_SESSINFO_VERIFY_PEER:
            if (s.active) return CRYPT_ERROR_PERMISSION;
            s.verify_peer = value != 0;
            return CRYPT_OK;
        case CRYPT_SESSINFO_ACTIVE:
            // The private key, socket and peer check must be set before this call. Setting 0 is
            // refused: a session is ended with cryptDestroySession.
            return value ? activate_session(s) : CRYPT_ERROR_PARAM3;
        default:
            return CRYPT_ERROR_PARAM2;
        }
    }
    // Contexts and keysets have no numeric attributes to set.
    default:
        return CRYPT_ERROR_PARAM2;
    }
}

int CRYPTLIB_CALL cryptSetAttributeString(int handle, int attribute, const void* value, int length) {
    if (!value || length < 0) return CRYPT_ERROR_PARAM3;
    // The text is taken by length, so the caller's value needs no terminator; a length of 0 clears
    // the attribute.
    std::string text(static_cast<const char*>(value), static_cast<size_t>(length));
    std::shared_ptr<object> keep;
    object* o = any(handle, &keep);
    if (!o) return CRYPT_ERROR_PARAM1;
    switch (o->type) {
    case kind::context:
        if (attribute != CRYPT_CTXINFO_LABEL) return CRYPT_ERROR_PARAM2;
        // A label given before cryptAddPrivateKey becomes the label of the keyset, by which the
        // key is later found.
        static_cast<context_object&>(*o).label = text;
        return CRYPT_OK;
    case kind::certificate:
        return set_certificate_text(static_cast<certificate_object&>(*o), attribute, text);
    case kind::session:
        if (attribute != CRYPT_SESSINFO_SERVER_NAME) return CRYPT_ERROR_PARAM2;
        static_cast<session_object&>(*o).server_name = text;
        return CRYPT_OK;
    default:
        return CRYPT_ERROR_PARAM2;
    }
}

int CRYPTLIB_CALL cryptGetAttribute(int handle, int attribute, int* value) {
    if (!value) return CRYPT_ERROR_PARAM3;
    std::shared_ptr<object> keep;
    object* o = any(handle, &keep);
    if (!o) return CRYPT_ERROR_PARAM1;
    // The error details exist on every kind of object and are tried first; only sessions have
    // further numeric attributes to read.
    if (error_attribute(*o, attribute, value) == CRYPT_OK) return CRYPT_OK;
    if (o->type == kind::session) return session_attribute(static_cast<session_object&>(*o), attribute, value);
    return CRYPT_ERROR_PARAM2;
}

int CRYPTLIB_CALL cryptGetAttributeString(int handle, int attribute, void* value, int* length) {
    if (!length) return CRYPT_ERROR_PARAM4;
    std::shared_ptr<object> keep;
    object* o = any(handle, &keep);
    if (!o) return CRYPT_ERROR_PARAM1;
    // The message of the last failure is answered before the kind is looked at, so it can also be
    // read from a keyset, which has no other text attributes.
    if (attribute == CRYPT_ATTRIBUTE_INT_ERRORMESSAGE)
        return give_bytes(o->error_message.data(), static_cast<int>(o->error_message.size()), value, length);
    switch (o->type) {
    case kind::certificate:
        return certificate_attribute(static_cast<certificate_object&>(*o), attribute, value, length);
    case kind::session:
        return session_attribute_string(static_cast<session_object&>(*o), attribute, value, length);
    case kind::context: {
        auto& c = static_cast<context_object&>(*o);
        if (attribute != CRYPT_CTXINFO_LABEL) return CRYPT_ERROR_PARAM2;
        return give_bytes(c.label.data(), static_cast<int>(c.label.size()), value, length);
    }
    default:
        return CRYPT_ERROR_PARAM2;
    }
}

int CRYPTLIB_CALL cryptKeysetOpen(int* keyset, int user, int type, const char* name, int options) {
    if (!keyset) return CRYPT_ERROR_PARAM1;
    *keyset = 0;
    if (user != CRYPT_UNUSED) return CRYPT_ERROR_PARAM2;
    if (type != CRYPT_KEYSET_FILE) return CRYPT_ERROR_NOTAVAIL;
    // A keyset is either read or written anew; there is no mode that changes an existing file in
    // place.
    if (options != CRYPT_KEYOPT_READONLY && options != CRYPT_KEYOPT_CREATE) return CRYPT_ERROR_PARAM5;
    auto k = std::make_shared<keyset_object>();
    int status = open_keyset(*k, name, options);
    // When opening fails no handle is made and the object goes away with k, so its error details
    // cannot be asked for; the status is all the caller gets.
    if (status != CRYPT_OK) return status;
    *keyset = add_object(k);
    return *keyset ? CRYPT_OK : CRYPT_ERROR_MEMORY;
}

int CRYPTLIB_CALL cryptKeysetClose(int keyset) {
    auto k = find<keyset_object>(keyset, kind::keyset);
    if (!k) return CRYPT_ERROR_PARAM1;
    // For a keyset being created this is where the file is written, so the status matters. The
    // handle is removed even when writing fails, and the keys must then be added to a new keyset.
    int status = close_keyset(*k);
    remove_object(keyset, kind::keyset);
    return status;
}

int CRYPTLIB_CALL cryptAddPrivateKey(int keyset, int context, const char* password) {
    auto k = find<keyset_object>(keyset, kind::keyset);
    auto c = find<context_object>(context, kind::context);
    if (!k) return CRYPT_ERROR_PARAM1;
    if (!c) return CRYPT_ERROR_PARAM2;
    // The key is copied into the keyset, so the context may be destroyed before the keyset is
    // closed.
    return keyset_add_private_key(*k, *c, password);
}

int CRYPTLIB_CALL cryptAddPublicKey(int keyset, int certificate) {
    auto k = find<keyset_object>(keyset, kind::keyset);
    auto c = find<certificate_object>(certificate, kind::certificate);
    if (!k) return CRYPT_ERROR_PARAM1;
    if (!c) return CRYPT_ERROR_PARAM2;
    return keyset_add_public_key(*k, *c);
}

int CRYPTLIB_CALL cryptGetPrivateKey(int keyset, int* context, int id_type, const char* id, const char* password) {
    auto k = find<keyset_object>(keyset, kind::keyset);
    if (!k) return CRYPT_ERROR_PARAM1;
    if (id_type != CRYPT_KEYID_NAME) return CRYPT_ERROR_PARAM3;
    // The id is compared with the keyset's label, and the password unseals the key; success gives
    // a new context handle that the caller destroys.
    return keyset_private_key(*k, id, password, context);
}

int CRYPTLIB_CALL cryptGetPublicKey(int keyset, int* certificate, int id_type, const char* id) {
    auto k = find<keyset_object>(keyset, kind::keyset);
    if (!k) return CRYPT_ERROR_PARAM1;
    if (id_type != CRYPT_KEYID_NAME) return CRYPT_ERROR_PARAM3;
    // No password is taken: the certificate is stored unsealed.
    return keyset_public_key(*k, id, certificate);
}

// Entries of the interface that nothing in this system uses.
int CRYPTLIB_CALL cryptQueryCapability(int, void*) { return CRYPT_ERROR_NOTAVAIL; }
int CRYPTLIB_CALL cryptDeleteAttribute(int, int) { return CRYPT_ERROR_NOTAVAIL; }
int CRYPTLIB_CALL cryptAddRandom(const void*, int) { return CRYPT_ERROR_NOTAVAIL; }
int CRYPTLIB_CALL cryptCreateEnvelope(int* envelope, int, int) {
    // Refused calls with an output handle still set it to 0, so the caller is not left with an
    // uninitialised value.
    if (envelope) *envelope = 0;
    return CRYPT_ERROR_NOTAVAIL;
}
int CRYPTLIB_CALL cryptDestroyEnvelope(int) { return CRYPT_ERROR_NOTAVAIL; }
int CRYPTLIB_CALL cryptLogin(int* user, const char*, const char*) {
    if (user) *user = 0;
    return CRYPT_ERROR_NOTAVAIL;
}
int CRYPTLIB_CALL cryptLogout(int) { return CRYPT_ERROR_NOTAVAIL; }
int CRYPTLIB_CALL cryptGetCertExtension(int, const char*, int*, void*, int, int*) { return CRYPT_ERROR_NOTAVAIL; }
int CRYPTLIB_CALL cryptAddCertExtension(int, const char*, int, const void*, int) { return CRYPT_ERROR_NOTAVAIL; }
int CRYPTLIB_CALL cryptDeleteCertExtension(int, const char*) { return CRYPT_ERROR_NOTAVAIL; }
int CRYPTLIB_CALL cryptCheckCert(int, int) { return CRYPT_ERROR_NOTAVAIL; }
int CRYPTLIB_CALL cryptExportCert(void*, int, int*, int, int) { return CRYPT_ERROR_NOTAVAIL; }
int CRYPTLIB_CALL cryptDeleteKey(int, int, const char*) { return CRYPT_ERROR_NOTAVAIL; }

}  // extern "C"
