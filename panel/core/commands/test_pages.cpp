/*
 * Builds the text of three small test pages in memory, each with the file name it belongs under;
 * nothing is written here. The Python and Perl pages begin with a line naming their interpreter
 * below the panel's folder, which both take from interpreter_folder.
 */
#include "panel/core/commands/test_pages.h"

#include <windows.h>

#include "panel/core/text/code_page.h"

namespace panel {

namespace {

// The folder as a script's first line names its interpreter.
std::string interpreter_folder(const std::wstring& short_folder) {
    std::string folder = ToCodePage(short_folder, CP_ACP);
    for (char& c : folder)
        if (c == '\\') c = '/';
    return folder;
}

}  // namespace

TestPage PhpInfoPage() {
    // The check and its exit must stay ahead of phpinfo(), and nothing may precede the opening
    // tag, or header() would come after output. Both loopback addresses are listed because
    // "localhost" can reach the server over IPv4 or IPv6.
    return {L"phpinfo.php",
            "<?php\r\n"
            "if (!in_array($_SERVER['REMOTE_ADDR'], array('127.0.0.1', '::1'), true)) {\r\n"
            "    header('HTTP/1.0 403 Forbidden');\r\n"
            "    exit;\r\n"
            "}\r\n"
            "phpinfo();\r\n"
            "?>\r\n"};
}

// The interpreter line must be the very first, and Python honours a coding line only in the first
// two. The bare print gives the blank line that ends the CGI headers. The syntax is Python 2's
// print statement.
TestPage PythonHelloPage(const std::wstring& short_folder) {
    return {L"hallowelt.py", "#!" + interpreter_folder(short_folder) + "/Python/python.exe\r\n"
                             "# -*- coding: iso-8859-15 -*-\r\n"
                             "print \"Content-Type: text/html;charset=iso-8859-15\"\r\n"
                             "\r\n"
                             "print\r\n"
                             "print \"<h1>Hallo Welt</h1>\"\r\n"};
}

// The doubled backslashes leave \n\n for Perl to interpret: one ends the header line, the other
// makes the blank line before the body. Perl's print adds no line end of its own.
TestPage PerlHelloPage(const std::wstring& short_folder) {
    return {L"hallowelt.cgi", "#!" + interpreter_folder(short_folder) + "/perl/perl/bin/perl.exe\r\n"
                              "\r\n"
                              "print \"Content-type: text/html\\n\\n\";\r\n"
                              "print \"<h1>Hallo Welt</h1>\\n\\n\";\r\n"};
}

}  // namespace panel
