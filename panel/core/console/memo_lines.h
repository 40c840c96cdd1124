// Adding lines at the end of a multi-line edit (the main window's log).
#pragma once

#include <string>

#include "panel/formkit/control.h"

namespace panel {

// How much of a log a memo keeps: once it holds more characters, the
// oldest lines go (at least a quarter of the text at once, so a long run
// does not pay for a cut at every line). The newest lines always stay.
inline constexpr int kMemoKeptCharacters = 1000000;

// The memo then ends with the line and a line break.
void AppendMemoLine(formkit::Control& memo, const std::wstring& line, int kept_characters = kMemoKeptCharacters);

// Console output is in the OEM code page of the console.
std::wstring ConsoleText(const std::string& bytes);

}  // namespace panel
