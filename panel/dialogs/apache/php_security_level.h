// The three PHP security levels of the web server's first set-up: which
// shipped template becomes php.ini, the keys then written into it, and the
// directory options of the web server.
#pragma once

#include <string>

namespace panel {

class PhpIni;

enum class PhpSecurityLevel { Normal = 0, High = 1, Developer = 2 };

// "php.ini-production" or "php.ini-development".
const wchar_t* PhpTemplateName(PhpSecurityLevel level);

// The web server's Options for the level; cgi: ExecCGI is needed.
std::wstring PhpLevelOptions(PhpSecurityLevel level, bool cgi);

struct PhpLevelFolders {
    std::string short_folder;   // the panel's folder, 8.3 form, trailing backslash
    std::string short_docroot;  // the document root, 8.3 form
    std::string short_temp;     // the Windows temporary folder, 8.3 form, trailing backslash
};

// Writes extension_dir, date.timezone and the level's keys.
void ApplyPhpSecurityLevel(PhpSecurityLevel level, const PhpLevelFolders& folders, PhpIni& ini);

}  // namespace panel
