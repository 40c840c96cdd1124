/*
 * Builds a fixed HTML start page and puts it into a folder that has none. EnsureWelcomePage looks
 * for the three start names first and asks WelcomePage for the text only when it has to write.
 */
#include "panel/dialogs/apache/welcome_page.h"

#include <windows.h>

#include "panel/core/about/about_box.h"
#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/text/code_page.h"

namespace panel {

// The text is put together at the first call and kept for the life of the program, so the returned
// reference stays valid.
const std::string& WelcomePage() {
    static const std::string page = [] {
        // The logo's address is this text directly followed by "images/logo128.png", so the
        // constant has to end in a slash.
        const std::string site = ToCodePage(::kProductSite, CP_ACP);
        return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
               "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
               "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
               "<head>\r\n"
               "<meta content=\"text/html; charset=utf-8\" http-equiv=\"Content-Type\" />\r\n"
               "<title>Success</title>\r\n"
               "<style type=\"text/css\">\r\n"
               ".auto-style1 { border-width: 0px; }\r\n"
               ".auto-style2 { font-size: x-large; font-family: Arial, Helvetica, sans-serif; color: #0625E5; }\r\n"
               "</style>\r\n"
               "</head>\r\n"
               "<body>\r\n"
               "<table style=\"width: 100%\">\r\n"
               "\t<tr>\r\n"
               "\t\t<td style=\"width: 142px\"><a href=\"" + site + "\">"
               "<img alt=\"Vantora\" class=\"auto-style1\" height=\"128\" src=\"" + site + "images/logo128.png\" "
               "style=\"float: left\" title=\"Vantora\" width=\"128\" /></a></td>\r\n"
               "\t\t<td><p><span class=\"auto-style2\">Vantora</span><br />\r\n"
               "\t\t<h1>The Apache-Webserver has been successfully installed.</h1></p></td>\r\n"
               "\t</tr>\r\n"
               "</table>\r\n"
               "</body>\r\n"
               "</html>\r\n";
    }();
    return page;
}

// The test is for the name alone, so a folder called "index.htm" counts as a start page too. False
// means there was nothing to do, not that writing failed.
bool EnsureWelcomePage(const std::wstring& folder) {
    for (const wchar_t* start : {L"index.php", L"index.htm", L"index.html"})
        if (GetFileAttributesW((folder + L"\\" + start).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    write_config_file(folder + L"\\index.php", WelcomePage());
    return true;
}

}  // namespace panel
