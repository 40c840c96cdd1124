// 8-bit text in a Windows code page (the ANSI page of command lines and
// stored passwords, the OEM page of console output) to and from wide text.
#pragma once

#include <windows.h>

#include <string>

namespace panel {

std::wstring FromCodePage(const std::string& bytes, UINT code_page);
std::string ToCodePage(const std::wstring& text, UINT code_page);

}  // namespace panel
