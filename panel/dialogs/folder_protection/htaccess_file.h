// The web server's per-folder files that protect a folder with HTTP Basic
// authentication: ".htaccess" demanding a valid user of ".htpasswd".
#pragma once

#include <optional>
#include <string>

namespace panel {

// The realm as a quoted value of the server's configuration: quotes inside
// escaped with a backslash, as the server's parser reads them back.
// Nothing when the server could not read it back as the same text: a line
// end, a NUL, or a backslash at the end or before a quote.
std::optional<std::string> QuotedConfigValue(const std::string& text);

// The four lines (CR LF) of the file; folder without trailing backslash,
// realm and folder in UTF-8, as the server reads its files. Nothing when
// the realm or the folder cannot be written as a quoted value.
std::optional<std::string> HtaccessText(const std::string& folder, const std::string& realm);

}  // namespace panel
