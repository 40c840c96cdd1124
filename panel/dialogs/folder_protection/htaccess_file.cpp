#include "panel/dialogs/folder_protection/htaccess_file.h"

namespace panel {

std::optional<std::string> QuotedConfigValue(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
        // The parser takes backslash-quote as a quote and keeps every other
        // backslash as it is, so a backslash can stand anywhere but there.
        if (c == '\\' && (i + 1 == text.size() || text[i + 1] == '"')) return std::nullopt;
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::optional<std::string> HtaccessText(const std::string& folder, const std::string& realm) {
    auto quoted_realm = QuotedConfigValue(realm);
    auto quoted_file = QuotedConfigValue(folder + "\\.htpasswd");
    if (!quoted_realm || !quoted_file) return std::nullopt;
    return "AuthType Basic\r\nAuthName " + *quoted_realm + "\r\nrequire valid-user\r\nAuthUserFile " + *quoted_file +
           "\r\n";
}

}  // namespace panel
