// The mail server's TOLVANE.INI brought into line with the panel's settings:
// every file and folder path of the core and its modules points into the
// installation folder, [Protocols] lists the enabled protocol modules and
// [Domains] the local mail domains. Lines the panel does not own stay byte
// for byte; the file keeps the core's "key: value" form, so the core reads
// what is written.
#pragma once

#include <string>
#include <vector>

namespace panel {

struct TolvaneConfigSettings {
    std::string folder;  // the installation folder M (8.3 form, trailing backslash) or empty
    std::string hostname;
    std::string imap, pop3, smtp;       // "1" enables that protocol module
    std::vector<std::string> domains;   // rows of mail_domains in query order
};

// The new text of the file. Throws ConfigValueError when a setting would not
// stay one value of one line the core can read.
std::string rewrite_tolvane_ini(const std::string& original, const TolvaneConfigSettings& settings);

// The SMTP module's access list made when none exists.
inline constexpr const char* kDefaultSmtpAccessList = "2 127.0.0.1 127.0.0.1\r\n";

}  // namespace panel
