// The server key and its self-signed certificate in a keyset file, every key
// under the label "Private key" and protected by the keyset password.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/network/cryptlib_entries.h"
#include "mailcore/engine/network/tls_binding.h"

namespace {

constexpr alloc_id ALLOC_KEY_RECORD = 12321;

// cryptlib takes a length, so the closing null is not part of the attribute.
int set_text(const cryptlib_entries* cl, int object, int attribute, const char* text) {
    return cl->set_attribute_string(object, attribute, text, static_cast<int>(std::strlen(text)));
}

bool given(const char* text) { return text && *text; }

}  // namespace

// Makes an RSA key and a certificate signed with that same key, then stores both in the keyset
// file. Both handles start at 0 and the chain of calls stops at the first failure, so the clean-up
// destroys just what was created.
int create_self_signed_key(const char* keyset_path, const char* common_name, const char* organisation,
                           const char* unit, const char* email) {
    const cryptlib_entries* cl = cryptlib();
    if (!cl || !cl->create_cert || !cl->create_context || !cl->generate_key || !cl->sign_cert || !keyset_path ||
        !given(common_name))
        return 0;
    int certificate = 0, context = 0;
    // The order matters: cryptlib wants the label before the key is generated, and the key must
    // exist before its public part can go into the certificate.
    bool ok = cl->create_cert(&certificate, CRYPT_UNUSED, CRYPT_CERTTYPE_CERTIFICATE) == CRYPT_OK &&
              cl->set_attribute(certificate, CRYPT_CERTINFO_SELFSIGNED, 1) == CRYPT_OK &&
              cl->create_context(&context, CRYPT_UNUSED, CRYPT_ALGO_RSA) == CRYPT_OK &&
              set_text(cl, context, CRYPT_CTXINFO_LABEL, kKeyLabel) == CRYPT_OK &&
              cl->generate_key(context) == CRYPT_OK &&
              cl->set_attribute(certificate, CRYPT_CERTINFO_SUBJECTPUBLICKEYINFO, context) == CRYPT_OK &&
              set_text(cl, certificate, CRYPT_CERTINFO_COMMONNAME, common_name) == CRYPT_OK;
    // Null or empty optional fields are left out of the certificate instead of being stored as
    // blanks.
    if (ok && given(organisation)) ok = set_text(cl, certificate, CRYPT_CERTINFO_ORGANIZATIONNAME, organisation) == 0;
    if (ok && given(unit)) ok = set_text(cl, certificate, CRYPT_CERTINFO_ORGANIZATIONALUNITNAME, unit) == 0;
    if (ok && given(email)) ok = set_text(cl, certificate, CRYPT_CERTINFO_EMAIL, email) == 0;
    // Signing comes after all the fields, since a signed certificate cannot be changed any more.
    // It is saved only once signed.
    ok = ok && cl->sign_cert(certificate, context) == CRYPT_OK && save_key_to_keyset(certificate, context, keyset_path);
    // Runs on success too: afterwards the key exists only in the keyset file and has to be read
    // back with load_key_from_keyset.
    if (context) cl->destroy_context(context);
    if (certificate) cl->destroy_cert(certificate);
    return ok ? 1 : 0;
}

int create_self_signed_key_simple(const char* keyset_path, const char* common_name) {
    return create_self_signed_key(keyset_path, common_name, nullptr, nullptr, nullptr);
}

// The caller keeps both handles and must still destroy them. The keyset is closed even when adding
// a key failed, and a failed close makes the whole call fail, because the file is written at that
// point.
int save_key_to_keyset(int certificate, int context, const char* keyset_path) {
    const cryptlib_entries* cl = cryptlib();
    if (!cl || !cl->keyset_open || !cl->keyset_close || !cl->add_private_key || !cl->add_public_key) return 0;
    int keyset = 0;
    if (cl->keyset_open(&keyset, CRYPT_UNUSED, CRYPT_KEYSET_FILE, keyset_path, CRYPT_KEYOPT_CREATE) != CRYPT_OK)
        return 0;
    bool ok = cl->add_private_key(keyset, context, keyset_password()) == CRYPT_OK &&
              cl->add_public_key(keyset, certificate) == CRYPT_OK;
    // The keyset is written when it is closed.
    ok = cl->keyset_close(keyset) == CRYPT_OK && ok;
    return ok ? 1 : 0;
}

// Finds the private key and the certificate by the shared label, and succeeds only if both can be
// read. The caller owns the record with its two handles and releases them through free_key_record.
tls_key_record* load_key_from_keyset(const char* keyset_path) {
    const cryptlib_entries* cl = cryptlib();
    if (!cl || !cl->keyset_open || !cl->keyset_close || !cl->get_private_key || !cl->get_public_key || !keyset_path)
        return nullptr;
    auto* record = static_cast<tls_key_record*>(tracked_calloc(sizeof(tls_key_record), ALLOC_KEY_RECORD));
    if (!record) return nullptr;
    int keyset = 0;
    bool ok = cl->keyset_open(&keyset, CRYPT_UNUSED, CRYPT_KEYSET_FILE, keyset_path, CRYPT_KEYOPT_READONLY) ==
              CRYPT_OK;
    if (ok) {
        // The keyset password must be the one in force when the key was saved, or the private key
        // cannot be unlocked.
        ok = cl->get_private_key(keyset, &record->context, CRYPT_KEYID_NAME, kKeyLabel, keyset_password()) ==
                 CRYPT_OK &&
             cl->get_public_key(keyset, &record->certificate, CRYPT_KEYID_NAME, kKeyLabel) == CRYPT_OK;
        cl->keyset_close(keyset);
    }
    // A path over 127 characters is cut here, but the keyset was opened with the full one.
    std::snprintf(record->keyset_path, sizeof record->keyset_path, "%s", keyset_path);
    if (!ok) {
        // Also releases the private key when only the certificate was missing, since a handle that
        // is not 0 gets destroyed.
        free_key_record(record);
        return nullptr;
    }
    return record;
}

// The handles can be destroyed only while cryptlib is loaded, so records should be freed before
// unload_cryptlib. The record's memory is given back either way, and null returns 0.
int free_key_record(tls_key_record* record) {
    if (!record) return 0;
    if (const cryptlib_entries* cl = cryptlib()) {
        if (record->context && cl->destroy_context) cl->destroy_context(record->context);
        if (record->certificate && cl->destroy_cert) cl->destroy_cert(record->certificate);
    }
    tracked_free(record);
    return 1;
}
