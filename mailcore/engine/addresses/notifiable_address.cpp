#include "mailcore/engine/addresses/notifiable_address.h"

#include <cstring>
#include <string>

#include "mailcore/engine/text/case_fold.h"
#include "mailcore/store/headers/addresses.h"

namespace {
constexpr int kAddressSize = 512;
}  // namespace

int is_notifiable_address(const char* address) {
    // "Mail Delivery System <>" is the null sender as much as "<>" is.
    if (!address || !*address || std::strstr(address, "<>")) return 0;
    char bare[kAddressSize];
    extract_address(bare, address, sizeof bare);
    if (!bare[0]) return 0;
    std::string local(bare, std::strcspn(bare, "@"));
    for (const char* mailer : {"QUILLON", "LISTSERV", "POSTMASTER", "MAILER-DAEMON"}) {
        if (find_text_nocase(local.c_str(), mailer)) return 0;
    }
    return 1;
}
