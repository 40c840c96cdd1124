#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/text/template_expansion.h"
#include "mailcore/engine/users/builtin_users.h"

int mailbox_root(char* out, size_t size) {
    out[0] = '\0';
    const std::string& templ = local_mail_config().newmail_path;
    for (size_t i = 1; i + 1 < templ.size(); i++) {
        if (templ[i] != '~') continue;
        char code = templ[i + 1];
        if (code != '8' && code != 'n' && code != 'N') {
            i++;  // "~~" and other codes are not the user part
            continue;
        }
        // The part before the separator, with its own escapes ("~~" for a
        // "~" of an 8.3 folder name) expanded as the whole template is.
        const std::string prefix = templ.substr(0, i - 1);
        if (expand_mailbox_template(out, size, prefix.c_str(), "", "", "", "", 0) < 0) {
            out[0] = '\0';
            return 0;
        }
        return 1;
    }
    return 0;
}

int user_mailbox_directory(char* out, size_t size, const char* user) {
    return expand_mailbox_template(out, size, local_mail_config().newmail_path.c_str(), "", "", "", user, 0) >= 0;
}
