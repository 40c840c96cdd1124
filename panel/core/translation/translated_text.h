// A message with values put in: the text of a string id of the language
// files with %1, %2 ... replaced, or the English text given when the
// language file lacks the id (a panel whose language files are older than
// the program).
#pragma once

#include <string>
#include <vector>

namespace panel {

std::wstring TranslatedText(const wchar_t* id, const std::vector<std::wstring>& inserts, const wchar_t* english);

}  // namespace panel
