// A port typed into a web-server dialog: digits only, 1 to 65535.
#pragma once

#include <optional>
#include <string>

namespace panel {

// The port, or nothing when the text is empty or not such a number.
std::optional<int> PortNumber(const std::wstring& text);

}  // namespace panel
