// The test pages the main window writes into the document root: phpinfo(),
// and "Hallo Welt" in Python and in Perl.
#pragma once

#include <string>

namespace panel {

struct TestPage {
    const wchar_t* file;  // in the document root
    std::string text;     // lines ended by CR LF
};

// phpinfo() shows the whole server set-up, so the page answers local
// clients only, whatever the web server's own access rules.
TestPage PhpInfoPage();
// short_folder: the panel's folder in its 8.3 form, with a trailing backslash.
TestPage PythonHelloPage(const std::wstring& short_folder);
TestPage PerlHelloPage(const std::wstring& short_folder);

}  // namespace panel
