/*
 * Hashes the string in one mbedTLS call; the length comes from size(), so embedded zero bytes
 * count.
 */
#include "panel/core/crypto/sha1.h"

#include <mbedtls/sha1.h>

namespace panel {

Sha1Digest Sha1(const std::string& bytes) {
    Sha1Digest digest{};
    mbedtls_sha1_ret(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

}  // namespace panel
