/*
 * Generates a 2048-bit RSA key pair in a context that holds none yet, using the shared random
 * generator.
 */
#include "mailcore/cl32/cl32_objects.h"

#include <mbedtls/rsa.h>

namespace cl32 {

namespace {
constexpr unsigned kRsaBits = 2048;
constexpr int kRsaExponent = 65537;
}  // namespace

int generate_rsa_key(context_object& c) {
    if (c.algorithm != CRYPT_ALGO_RSA) return CRYPT_ERROR_NOTAVAIL;
    if (c.has_key) return CRYPT_ERROR_INITED;
    mbedtls_ctr_drbg_context* rng = random_generator();
    if (!rng) return CRYPT_ERROR_FAILED;
    int status = mbedtls_pk_setup(&c.key, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA));
    if (!status) status = mbedtls_rsa_gen_key(mbedtls_pk_rsa(c.key), random_bytes, rng, kRsaBits, kRsaExponent);
    if (status) {
        c.fail(CRYPT_CTXINFO_KEYSIZE, status, mbedtls_text(status));
        // mbedtls_pk_setup accepts only an empty context, so a half-made key is freed and
        // initialised again; has_key is still false and a later call can start over.
        mbedtls_pk_free(&c.key);
        mbedtls_pk_init(&c.key);
        return CRYPT_ERROR_FAILED;
    }
    c.has_key = true;
    return CRYPT_OK;
}

}  // namespace cl32
