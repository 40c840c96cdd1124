// This program's command-line arguments, split as the C runtime splits them.
#pragma once

#include <string>
#include <vector>

namespace standin {

std::vector<std::wstring> Arguments();

// The argument after flag (compared ignoring case), or fallback.
std::wstring ValueAfter(const std::vector<std::wstring>& args, const wchar_t* flag, const std::wstring& fallback);
bool HasFlag(const std::vector<std::wstring>& args, const wchar_t* flag);

}  // namespace standin
