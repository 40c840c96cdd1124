/*
 * Decides from the text alone whether an automatic notice may go to an address. One function turns
 * away null senders and mailer names, the other reduces a text to one bare mailbox or refuses it.
 * Neither calls the other, so a caller that needs both tests has to make both calls.
 */
#include "mailcore/engine/addresses/notifiable_address.h"

#include <cstring>
#include <string>

#include "common/text/case_fold.h"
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

int single_notice_address(const char* text, char* out, int size) {
    if (size < 1) return 0;
    out[0] = '\0';
    if (!text) return 0;
    char element[kAddressSize];
    int next = next_address_in_list(element, text, 0);
    // Text left over after the first element means a second address, which is refused.
    if (!element[0] || text[next] != '\0') return 0;
    char bare[kAddressSize];
    if (!extract_address(bare, element, sizeof bare) || !bare[0]) return 0;
    const char* at = std::strchr(bare, '@');
    if (at && (at == bare || !at[1] || std::strchr(at + 1, '@'))) return 0;
    for (const char* p = bare; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 33 || c > 126 || std::strchr("\"(),:;<>[\\]", c)) return 0;
    }
    // An address that does not fit is refused whole, since a cut one would name another mailbox.
    if (static_cast<int>(std::strlen(bare)) >= size) return 0;
    std::strcpy(out, bare);
    return 1;
}
