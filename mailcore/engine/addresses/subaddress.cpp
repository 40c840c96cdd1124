#include "mailcore/engine/addresses/subaddress.h"

#include <cstdio>
#include <cstring>

int strip_subaddress(char* out, int size, const char* address) {
    const char* at = std::strchr(address, '@');
    const char* plus = std::strchr(address, '+');
    // A "+" after the "@" belongs to the host; out is then left unwritten.
    if (!plus || (at && plus > at)) return 0;
    std::snprintf(out, static_cast<size_t>(size), "%.*s%s", static_cast<int>(plus - address), address,
                  at ? at : "");
    return 1;
}
