// Small questions the panel asks the system.
#pragma once

#include <string>

namespace panel {

// The Windows temporary folder, with its trailing backslash.
std::wstring TempDirectory();
// The Windows system folder, without trailing backslash.
std::wstring SystemDirectory();
unsigned ProcessorCount();
// "ProcessorNameString" of the first processor; empty when unreadable.
std::wstring ProcessorName();

// Every character a digit "0" to "9"; an empty text counts as numeric.
bool IsNumericText(const std::wstring& text);

}  // namespace panel
