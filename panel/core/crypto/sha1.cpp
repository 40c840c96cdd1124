#include "panel/core/crypto/sha1.h"

#include <gcrypt.h>

namespace panel {

Sha1Digest Sha1(const std::string& bytes) {
    // The library must be initialised once before its first use; asking for
    // the version does that.
    static const bool ready = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)ready;
    Sha1Digest digest{};
    gcry_md_hash_buffer(GCRY_MD_SHA1, digest.data(), bytes.data(), bytes.size());
    return digest;
}

}  // namespace panel
