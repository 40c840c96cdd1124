// The certificates a client session trusts: the system's root store, read
// once, and the certificates marked trusted in this process
// (CRYPT_CERTINFO_TRUSTED_IMPLICIT).
#include <windows.h>
#include <wincrypt.h>

#include <mutex>

#include "mailcore/cl32/cl32_objects.h"

namespace cl32 {
namespace {

std::mutex anchors_lock;
mbedtls_x509_crt anchors;
bool read = false;

void read_system_roots() {
    mbedtls_x509_crt_init(&anchors);
    HCERTSTORE store = CertOpenSystemStoreA(0, "ROOT");
    if (!store) return;
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c;
         c = CertEnumCertificatesInStore(store, c)) {
        // One the parser cannot read (an old signature scheme) is skipped.
        mbedtls_x509_crt_parse_der(&anchors, c->pbCertEncoded, c->cbCertEncoded);
    }
    CertCloseStore(store, 0);
}

}  // namespace

mbedtls_x509_crt* trust_anchors() {
    std::lock_guard<std::mutex> hold(anchors_lock);
    if (!read) {
        read_system_roots();
        read = true;
    }
    return &anchors;
}

int add_trusted_certificate(const bytes& der) {
    trust_anchors();
    std::lock_guard<std::mutex> hold(anchors_lock);
    return mbedtls_x509_crt_parse_der(&anchors, der.data(), der.size()) == 0 ? CRYPT_OK : CRYPT_ERROR_BADDATA;
}

}  // namespace cl32
