#include "panel/core/process/process_search.h"

#include <tlhelp32.h>

#include "panel/core/process/image_path.h"

namespace panel {
namespace {

std::wstring full_image_path(HANDLE process) {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = MAX_PATH * 2;
    if (!QueryFullProcessImageNameW(process, 0, buf, &n)) return {};
    return std::wstring(buf, n);
}

}  // namespace

std::vector<DWORD> FindProcessesByImage(const std::wstring& image, bool whole_path) {
    // The snapshot names each process's file only; full paths cost one open
    // per process, so only the processes whose file name matches are opened.
    // That keeps the status poll cheap however many programs run.
    std::vector<DWORD> found;
    const std::wstring wanted_name = ImageFileName(image);
    if (whole_path && wanted_name == image) return found;  // a bare name is no path
    const std::wstring wanted_path = whole_path ? NormalizeImagePath(image) : std::wstring();

    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry)) {
        if (!SameTextIgnoringCase(ImageFileName(entry.szExeFile), wanted_name)) continue;
        if (!whole_path) {
            found.push_back(entry.th32ProcessID);
            continue;
        }
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        std::wstring path = full_image_path(process);
        CloseHandle(process);
        if (!path.empty() && SameTextIgnoringCase(NormalizeImagePath(path), wanted_path))
            found.push_back(entry.th32ProcessID);
    }
    CloseHandle(snap);
    return found;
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
