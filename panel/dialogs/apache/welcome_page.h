// The start page a new document root gets when it has none: the product's
// logo and "The Apache-Webserver has been successfully installed.".
#pragma once

#include <string>

namespace panel {

// The page's text (ASCII, CR LF line ends).
const std::string& WelcomePage();

// Writes the page as "index.php" into folder (no trailing backslash) unless
// one of "index.php", "index.htm", "index.html" is there already; an
// existing start page is never overwritten. True when it wrote the page;
// throws std::runtime_error naming the file when it cannot be written.
bool EnsureWelcomePage(const std::wstring& folder);

}  // namespace panel
