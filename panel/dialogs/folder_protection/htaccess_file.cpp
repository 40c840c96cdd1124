/*
 * Builds the text of an ".htaccess" file in memory, without touching the disk. HtaccessText quotes
 * the realm and the password file's path by different rules and gives nothing if either cannot be
 * written.
 */
#include "panel/dialogs/folder_protection/htaccess_file.h"

namespace panel {

// The realm 5% "A" comes out as "5\% \"A\"", outer quotes included.
std::optional<std::string> QuotedRealm(const std::string& realm) {
    std::string out = "\"";
    for (char c : realm) {
        if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
        if (c == '\\')
            out += "\\\\\\\\";  // "\\" to the parser, "\" to the expression
        else if (c == '"' || c == '%' || c == '$')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

std::optional<std::string> QuotedPath(const std::string& path) {
    // The length 4 is needed: without it the string would end before the NUL, which would then not
    // be searched for.
    if (path.find_first_of(std::string("\r\n\"\0", 4)) != std::string::npos) return std::nullopt;
    return "\"" + path + "\"";
}

std::optional<std::string> HtaccessText(const std::string& folder, const std::string& realm) {
    auto quoted_realm = QuotedRealm(realm);
    auto quoted_file = QuotedPath(folder + "\\.htpasswd");
    if (!quoted_realm || !quoted_file) return std::nullopt;
    return "AuthType Basic\r\nAuthName " + *quoted_realm + "\r\nrequire valid-user\r\nAuthUserFile " + *quoted_file +
           "\r\n";
}

}  // namespace panel
