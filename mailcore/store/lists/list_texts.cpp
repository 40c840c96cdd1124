/*
 * Builds a list's address, posting address and From text from its record and the configured host
 * name, a title that is itself an address taking the place of name@host in the latter two.
 */
#include "mailcore/store/lists/list_texts.h"

#include "mailcore/engine/addresses/local_mail_settings.h"

std::string list_address_text(const list_definition& list) {
    return std::string(list.name) + "@" + local_mail_config().myname;
}

std::string list_posting_address(const list_definition& list) {
    return list.title_is_address ? std::string(list.title) : list_address_text(list);
}

std::string list_from_text(const list_definition& list) {
    if (list.title_is_address) return list.title;
    if (list.title[0]) return "\"" + std::string(list.title) + "\" <" + list_address_text(list) + ">";
    return list_address_text(list);
}
