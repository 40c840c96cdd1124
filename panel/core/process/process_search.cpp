#include "panel/core/process/process_search.h"

#include "panel/core/process/image_path.h"
#include "panel/core/process/process_list.h"

namespace panel {
namespace {

std::wstring full_image_path(HANDLE process) {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = MAX_PATH * 2;
    if (!QueryFullProcessImageNameW(process, 0, buf, &n)) return {};
    return std::wstring(buf, n);
}

}  // namespace

ProcessSnapshot::ProcessSnapshot() {
    ForEachProcess([&](DWORD pid, std::wstring_view file_name) { processes_.emplace_back(pid, file_name); });
}

std::vector<DWORD> ProcessSnapshot::Find(const std::wstring& image, bool whole_path) const {
    // The list names each process's file only; full paths cost one open per
    // process, so only the processes whose file name matches are opened.
    // That keeps the status poll cheap however many programs run.
    std::vector<DWORD> found;
    const std::wstring wanted_name = ImageFileName(image);
    if (whole_path && wanted_name == image) return found;  // a bare name is no path
    const std::wstring wanted_path = whole_path ? NormalizeImagePath(image) : std::wstring();

    for (const auto& [pid, file_name] : processes_) {
        if (!SameTextIgnoringCase(ImageFileName(file_name), wanted_name)) continue;
        if (!whole_path) {
            found.push_back(pid);
            continue;
        }
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!process) continue;
        std::wstring path = full_image_path(process);
        CloseHandle(process);
        if (!path.empty() && SameTextIgnoringCase(NormalizeImagePath(path), wanted_path)) found.push_back(pid);
    }
    return found;
}

std::vector<DWORD> FindProcessesByImage(const std::wstring& image, bool whole_path) {
    return ProcessSnapshot().Find(image, whole_path);
}

bool IsProcessRunning(const std::wstring& image, bool whole_path) {
    return !FindProcessesByImage(image, whole_path).empty();
}

int KillTask(const std::wstring& image_path) {
    int result = 0;
    for (DWORD pid : FindProcessesByImage(image_path, true)) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
        if (!process) continue;
        result = TerminateProcess(process, 0) ? 1 : 0;
        CloseHandle(process);
    }
    return result;
}

}  // namespace panel
