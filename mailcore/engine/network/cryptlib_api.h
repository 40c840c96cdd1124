// The cryptlib interface as the core uses it: the entry points it looks up
// in cl32.dll by name, and the numbers of the objects, attributes and
// options it passes. The system's own cl32.dll implements the same table.
#pragma once

#include <windows.h>

#define CRYPTLIB_CALL WINAPI

typedef int crypt_handle;

enum : int {
    CRYPT_OK = 0,
    CRYPT_UNUSED = -11,  // "no object" as an argument

    CRYPT_ERROR_PARAM1 = -1,
    CRYPT_ERROR_PARAM2 = -2,
    CRYPT_ERROR_PARAM3 = -3,
    CRYPT_ERROR_PARAM4 = -4,
    CRYPT_ERROR_PARAM5 = -5,
    CRYPT_ERROR_MEMORY = -10,
    CRYPT_ERROR_NOTINITED = -11,
    CRYPT_ERROR_INITED = -12,
    CRYPT_ERROR_FAILED = -15,
    CRYPT_ERROR_INTERNAL = -16,
    CRYPT_ERROR_NOTAVAIL = -20,
    CRYPT_ERROR_PERMISSION = -21,
    CRYPT_ERROR_WRONGKEY = -22,
    CRYPT_ERROR_INCOMPLETE = -23,
    CRYPT_ERROR_COMPLETE = -24,  // the peer ended the session
    CRYPT_ERROR_TIMEOUT = -25,
    CRYPT_ERROR_INVALID = -26,  // a certificate that does not verify
    CRYPT_ERROR_OVERFLOW = -30,
    CRYPT_ERROR_UNDERFLOW = -31,
    CRYPT_ERROR_BADDATA = -32,
    CRYPT_ERROR_SIGNATURE = -33,
    CRYPT_ERROR_OPEN = -40,
    CRYPT_ERROR_READ = -41,
    CRYPT_ERROR_WRITE = -42,
    CRYPT_ERROR_NOTFOUND = -43,
    CRYPT_ERROR_DUPLICATE = -44,

    CRYPT_SESSION_SSL = 3,
    CRYPT_SESSION_SSL_SERVER = 4,
    CRYPT_CERTTYPE_CERTIFICATE = 1,
    CRYPT_ALGO_RSA = 101,
    CRYPT_KEYSET_FILE = 1,
    CRYPT_KEYOPT_READONLY = 1,
    CRYPT_KEYOPT_CREATE = 2,
    CRYPT_KEYID_NAME = 1,

    // Error details of an object.
    CRYPT_ATTRIBUTE_ERRORTYPE = 10,
    CRYPT_ATTRIBUTE_ERRORLOCUS = 11,
    CRYPT_ATTRIBUTE_INT_ERRORCODE = 12,
    CRYPT_ATTRIBUTE_INT_ERRORMESSAGE = 13,
    // Global option the core sets before each session (1, or 0 with TLS
    // flag 0x200).
    CRYPT_OPTION_SESSION_118 = 118,
    // Contexts.
    CRYPT_CTXINFO_NAME_ALGO = 1003,
    CRYPT_CTXINFO_NAME_MODE = 1004,
    CRYPT_CTXINFO_KEYSIZE = 1005,
    CRYPT_CTXINFO_LABEL = 1016,
    // Certificates.
    CRYPT_CERTINFO_SELFSIGNED = 2003,
    CRYPT_CERTINFO_FINGERPRINT = 2005,  // SHA-1 of the certificate's encoding
    CRYPT_CERTINFO_SUBJECTPUBLICKEYINFO = 2016,
    CRYPT_CERTINFO_VALIDFROM = 2020,
    CRYPT_CERTINFO_VALIDTO = 2021,
    CRYPT_CERTINFO_SUBJECTNAME = 2022,
    CRYPT_CERTINFO_DN = 2031,  // the selected name as one line of text
    CRYPT_CERTINFO_TRUSTED_IMPLICIT = 2061,  // 1: a trust anchor for this process's sessions
    CRYPT_CERTINFO_ORGANIZATIONNAME = 2103,
    CRYPT_CERTINFO_ORGANIZATIONALUNITNAME = 2104,
    CRYPT_CERTINFO_COMMONNAME = 2105,
    CRYPT_CERTINFO_EMAIL = 2108,
    // Sessions.
    CRYPT_SESSINFO_ACTIVE = 6001,
    CRYPT_SESSINFO_PRIVATEKEY = 6005,
    CRYPT_SESSINFO_SERVER_NAME = 6008,
    CRYPT_SESSINFO_NETWORKSOCKET = 6014,
    CRYPT_SESSINFO_RESPONSE = 6017,  // the peer's certificate
    // 0: the client leaves the peer's certificate chain and name unchecked,
    // because its caller checks the certificate's fingerprint instead.
    CRYPT_SESSINFO_VERIFY_PEER = 6030,
};

typedef int(CRYPTLIB_CALL* crypt_init_fn)();
typedef int(CRYPTLIB_CALL* crypt_end_fn)();
typedef int(CRYPTLIB_CALL* crypt_create_session_fn)(crypt_handle* session, int user, int type);
typedef int(CRYPTLIB_CALL* crypt_destroy_fn)(crypt_handle object);
typedef int(CRYPTLIB_CALL* crypt_set_attribute_fn)(crypt_handle object, int attribute, int value);
typedef int(CRYPTLIB_CALL* crypt_set_attribute_string_fn)(crypt_handle object, int attribute, const void* value,
                                                          int length);
typedef int(CRYPTLIB_CALL* crypt_get_attribute_fn)(crypt_handle object, int attribute, int* value);
typedef int(CRYPTLIB_CALL* crypt_get_attribute_string_fn)(crypt_handle object, int attribute, void* value,
                                                          int* length);
typedef int(CRYPTLIB_CALL* crypt_push_data_fn)(crypt_handle session, const void* data, int length, int* copied);
typedef int(CRYPTLIB_CALL* crypt_flush_data_fn)(crypt_handle session);
typedef int(CRYPTLIB_CALL* crypt_pop_data_fn)(crypt_handle session, void* data, int length, int* copied);
typedef int(CRYPTLIB_CALL* crypt_create_context_fn)(crypt_handle* context, int user, int algorithm);
typedef int(CRYPTLIB_CALL* crypt_generate_key_fn)(crypt_handle context);
typedef int(CRYPTLIB_CALL* crypt_create_cert_fn)(crypt_handle* certificate, int user, int type);
typedef int(CRYPTLIB_CALL* crypt_sign_cert_fn)(crypt_handle certificate, crypt_handle context);
typedef int(CRYPTLIB_CALL* crypt_keyset_open_fn)(crypt_handle* keyset, int user, int type, const char* name,
                                                 int options);
typedef int(CRYPTLIB_CALL* crypt_keyset_close_fn)(crypt_handle keyset);
typedef int(CRYPTLIB_CALL* crypt_add_private_key_fn)(crypt_handle keyset, crypt_handle context,
                                                     const char* password);
typedef int(CRYPTLIB_CALL* crypt_add_public_key_fn)(crypt_handle keyset, crypt_handle certificate);
typedef int(CRYPTLIB_CALL* crypt_get_private_key_fn)(crypt_handle keyset, crypt_handle* context, int id_type,
                                                     const char* id, const char* password);
typedef int(CRYPTLIB_CALL* crypt_get_public_key_fn)(crypt_handle keyset, crypt_handle* certificate, int id_type,
                                                    const char* id);
typedef int(CRYPTLIB_CALL* crypt_import_cert_fn)(const void* data, int length, int user, crypt_handle* certificate);
