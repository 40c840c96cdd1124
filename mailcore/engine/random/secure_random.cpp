#include "mailcore/engine/random/secure_random.h"

#include <windows.h>
#include <bcrypt.h>

int secure_random_bytes(void* out, size_t size) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(size),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

uint32_t secure_random_below(uint32_t n, bool* ok) {
    // Values at or above the largest multiple of n are drawn again, so that
    // every result is equally likely.
    const uint32_t limit = n ? 0xFFFFFFFFu - 0xFFFFFFFFu % n : 0;
    for (;;) {
        uint32_t value = 0;
        if (!n || !secure_random_bytes(&value, sizeof value)) {
            if (ok) *ok = false;
            return 0;
        }
        if (value < limit) {
            if (ok) *ok = true;
            return value % n;
        }
    }
}
