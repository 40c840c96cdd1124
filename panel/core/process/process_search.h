// Finding running processes by their executable. The panel's servers are
// always named by their full path under the panel's folder, so a program of
// the same file name elsewhere on the machine is neither counted as one of
// ours nor ended by us.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace panel {

// Processes whose executable matches: with whole_path the full image path is
// compared (after normalising), otherwise only the file name. Case is ignored.
// Processes that may not be queried are skipped.
std::vector<DWORD> FindProcessesByImage(const std::wstring& image, bool whole_path);

bool IsProcessRunning(const std::wstring& image, bool whole_path);

// Ends every process whose full image path is image_path, with exit code 0.
// The result is non-zero when the last termination tried succeeded, 0 when
// none was ended. Processes that may not be ended are left alone.
int KillTask(const std::wstring& image_path);

}  // namespace panel
