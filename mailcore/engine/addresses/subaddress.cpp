#include "mailcore/engine/addresses/subaddress.h"

#include <cstdio>
#include <cstring>

#include "mailcore/engine/addresses/local_mail_settings.h"

int strip_subaddress(char* out, int size, const char* address) {
    const char* at = std::strchr(address, '@');
    const char* plus = std::strchr(address, '+');
    if (!plus || (at && plus > at)) return 0;
    std::snprintf(out, static_cast<size_t>(size), "%.*s%s", static_cast<int>(plus - address), address,
                  at ? at : "");
    return 1;
}

int search_with_subaddress(address_search search, char* out, const char* address) {
    int found = search(out, address);
    if (found != 0 || !(local_mail_config().autoaddress & AUTOADDRESS_SUBADDRESS)) return found;
    char plain[1024];
    if (!strip_subaddress(plain, sizeof plain, address)) return 0;
    return search(out, plain);
}
