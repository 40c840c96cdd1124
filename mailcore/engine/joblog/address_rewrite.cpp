/*
 * Rewrites an address in place in two stages. The BITNET stage may give it a new domain, and the
 * rules then work on that result. An empty rule list ends the work early, so a bare name gets the
 * local host name only when rules exist. Growth goes through append_cut, which relies on the
 * terminator set at the start.
 */
#include "mailcore/engine/joblog/address_rewrite.h"

#include <cstring>
#include <strings.h>

#include "mailcore/engine/core/core_settings.h"

namespace {

bool ends_with_nocase(const char* text, const char* tail) {
    size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && strcasecmp(text + n - m, tail) == 0;
}

// Appends text, cut to what the buffer holds.
void append_cut(char* address, int size, const char* text) {
    size_t used = std::strlen(address);
    if (static_cast<int>(used) >= size - 1) return;
    std::strncat(address, text, size - 1 - used);
}

}  // namespace

void rewrite_address(char* address, int size) {
    if (!address || size < 1) return;
    address[size - 1] = '\0';
    const core_run_settings& settings = current_core_run_settings();

    if (settings.bitnethost[0] && ends_with_nocase(address, ".BITNET") &&
        std::strlen(address) + std::strlen(settings.bitnethost) + 1 < static_cast<size_t>(size)) {
        if (char* at = std::strrchr(address, '@')) *at = '%';
        append_cut(address, size, "@");
        append_cut(address, size, settings.bitnethost);
    }

    const list_header& rules = current_rewrite_rules();
    if (rules.count == 0) return;

    char* mark = std::strpbrk(address, "@!");
    if (!mark) {
        append_cut(address, size, "@");
        append_cut(address, size, settings.myname);
        return;
    }
    // Past this line the first mark is an "@", so the strchr calls below cannot return null.
    if (address[0] == '@' || *mark == '!') return;

    const rewrite_rule* match = nullptr;
    for (list_node* node = rules.first; node; node = node->next) {
        auto* rule = static_cast<const rewrite_rule*>(dlist_element(&rules, node));
        const char* domain = std::strchr(address, '@') + 1;
        // A "*" rule does not end the search: "host" with the value "example.org" becomes
        // "host.example.org", and later rules compare against that longer domain.
        if (rule->key[0] == '*') {
            if (!std::strchr(domain, '.')) {
                append_cut(address, size, ".");
                append_cut(address, size, rule->value);
            }
        } else if (strcasecmp(domain, rule->key) == 0) {
            match = rule;
            break;
        }
    }
    if (match) {
        char* domain = std::strchr(address, '@') + 1;
        *domain = '\0';
        append_cut(address, size, match->value);
    }
    address[size - 1] = '\0';
}
