// The web server's per-folder files that protect a folder with HTTP Basic
// authentication: ".htaccess" demanding a valid user of ".htpasswd".
#pragma once

#include <optional>
#include <string>

namespace panel {

// The realm as the quoted value of AuthName. The server reads that value
// twice: its configuration parser turns backslash-quote into a quote and a
// doubled backslash into one, then the value is a string expression in
// which a backslash escapes the next character and "%{" or "$" would bring
// in variables. So a backslash is written four times, and quote, "%" and
// "$" get one backslash. Nothing for a line end or a NUL, which no quoting
// carries.
std::optional<std::string> QuotedRealm(const std::string& realm);

// A path as a quoted value (a path holds no quote); nothing for a line end
// or a NUL.
std::optional<std::string> QuotedPath(const std::string& path);

// The four lines (CR LF) of the file; folder without trailing backslash,
// realm and folder in UTF-8, as the server reads its files. Nothing when
// the realm or the folder cannot be written as a quoted value.
std::optional<std::string> HtaccessText(const std::string& folder, const std::string& realm);

}  // namespace panel
