// Adding lines at the end of a multi-line edit (the main window's log).
#pragma once

#include <string>

#include "panel/formkit/control.h"

namespace panel {

// The memo then ends with the line and a line break.
void AppendMemoLine(formkit::Control& memo, const std::wstring& line);

// Console output is in the OEM code page of the console.
std::wstring ConsoleText(const std::string& bytes);

}  // namespace panel
