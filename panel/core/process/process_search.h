// Finding running processes by their executable. The panel's servers are
// always named by their full path under the panel's folder, so a program of
// the same file name elsewhere on the machine is neither counted as one of
// ours nor ended by us.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace panel {

// The running processes at one moment, by their executables' file names;
// several searches in one pass (the status poll's) share one list.
class ProcessSnapshot {
public:
    ProcessSnapshot();

    // As FindProcessesByImage below, over this snapshot.
    std::vector<DWORD> Find(const std::wstring& image, bool whole_path) const;
    bool Contains(const std::wstring& image_path) const { return !Find(image_path, true).empty(); }

private:
    std::vector<std::pair<DWORD, std::wstring>> processes_;
};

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
