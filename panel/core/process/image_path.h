// Executable paths in the one form the panel compares them in: backslashes,
// no doubled separators, absolute, long names. A foreign program that happens
// to share a server's file name is told apart by its folder.
#pragma once

#include <string>

namespace panel {

std::wstring NormalizeImagePath(const std::wstring& path);

// Equal as the file system sees it: after normalising, ignoring letter case.
bool SameImagePath(const std::wstring& a, const std::wstring& b);

// The part after the last backslash or slash.
std::wstring ImageFileName(const std::wstring& path);

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b);

}  // namespace panel
