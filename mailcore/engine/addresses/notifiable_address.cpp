#include "mailcore/engine/addresses/notifiable_address.h"

#include <string>

#include "mailcore/engine/text/case_fold.h"

int is_notifiable_address(const char* address) {
    if (!address) return 0;
    std::string text = address;
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return 0;
    text.erase(0, start);
    if (text == "<>") return 0;
    std::string local = text.substr(0, text.rfind('@'));
    for (const char* mailer : {"QUILLON", "LISTSERV", "POSTMASTER", "MAILER-DAEMON"}) {
        if (find_text_nocase(local.c_str(), mailer)) return 0;
    }
    return 1;
}
