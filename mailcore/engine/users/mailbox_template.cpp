#include <cstdio>
#include <cstring>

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
        size_t length = i - 1;  // drop the separator before the escape
        if (length + 1 > size) return 0;
        std::memcpy(out, templ.data(), length);
        out[length] = '\0';
        return 1;
    }
    return 0;
}

int user_mailbox_directory(char* out, size_t size, const char* user) {
    return expand_mailbox_template(out, size, local_mail_config().newmail_path.c_str(), "", "", "", user, 0) >= 0;
}
