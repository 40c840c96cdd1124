// Reading texts from the language and hint files: Windows profile files with
// one section "vantora" and a key per string id. Each file's section is
// parsed once and kept until the file's time stamp or size changes, so a
// form that applies 60 texts reads its file once, and a file edited while
// the panel runs takes effect at the next lookup.
#pragma once

#include <string>

namespace panel {

// The text of id (compared without regard to case or surrounding blanks)
// in section "vantora" of file; empty when the file, the section or the key
// is missing. The text comes back as stored: see ExpandLineBreaks.
std::wstring ProfileText(const std::wstring& file, const std::wstring& id);

// Every backslash-"n" pair of a stored text becomes CR LF.
std::wstring ExpandLineBreaks(const std::wstring& stored);

// How often a file was parsed since the program started (for tests).
int ProfileParseCount();

}  // namespace panel
