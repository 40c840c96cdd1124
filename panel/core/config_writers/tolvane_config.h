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

// The core's configuration a first set-up starts from when the mail
// server's folder holds none: the settings of the core's demo without its
// demo domain and users; the panel's lines (paths, modules, domains) are
// written into it.
inline constexpr const char* kDefaultTolvaneIni =
    "[General]\r\n"
    "FILE_API: 1\r\n"
    "\r\n"
    "[Tolvane]\r\n"
    "POLL: 2\r\n"
    "RETRYPERIOD: 30\r\n"
    "MAXRETRIES: 16\r\n"
    "LOGLEVEL: 15\r\n"
    "LOGMAX: 100\r\n"
    "\r\n"
    "[Domains]\r\n"
    "\r\n"
    "[Statistics]\r\n"
    "STATFLAGS: 0\r\n";

}  // namespace panel
