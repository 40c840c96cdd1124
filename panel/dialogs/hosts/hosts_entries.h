// The test domains' lines of the Windows hosts file, as text: a test
// domain's line is "127.0.0.1 " and the domain.
#pragma once

#include <string>

namespace panel {

// The text with "127.0.0.1 <domain>" as a new last line (CR LF ends every
// line, also a last one that had no line end).
std::wstring AddHostEntry(const std::wstring& text, const std::wstring& domain);

// The text without the lines that map exactly this domain to 127.0.0.1:
// "127.0.0.1", blanks, the domain (compared without regard to case), and
// nothing more than blanks or a "#" remark. A line naming a longer name
// that begins with the domain, or more names, stays.
std::wstring RemoveHostEntry(const std::wstring& text, const std::wstring& domain);

}  // namespace panel
