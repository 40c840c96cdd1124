/*
 * Answers whether an image runs by trying the cheapest test first: handles kept from an earlier
 * search, then a probe of the image file, then a search of the process list. The map owns the
 * handles; Forget and the destructor close them.
 */
#include "panel/core/servers/process_watch.h"

#include <optional>

#include "panel/core/process/image_use.h"

namespace panel {

ProcessWatch::~ProcessWatch() {
    for (auto& [image, handles] : alive_)
        for (HANDLE h : handles) CloseHandle(h);
}

void ProcessWatch::Forget(const std::wstring& image_path) {
    auto found = alive_.find(image_path);
    if (found == alive_.end()) return;
    for (HANDLE h : found->second) CloseHandle(h);
    alive_.erase(found);
}

bool ProcessWatch::Runs(const std::wstring& image_path, const std::function<const ProcessSnapshot&()>& snapshot) {
    auto known = alive_.find(image_path);
    if (known != alive_.end()) {
        // A process handle is signalled once the process ends, so a zero wait that times out means
        // it is alive. One living process is enough.
        for (HANDLE h : known->second)
            if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) return true;
        // All known processes have ended, but a new one may have started since, so the search goes
        // on.
        Forget(image_path);
    }
    if (ProbeImageUse(image_path) == ImageUse::Free) return false;
    ++searches_;
    const std::vector<DWORD> found = snapshot().Find(image_path, true);
    std::vector<HANDLE> handles;
    for (DWORD pid : found)
        if (HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid)) handles.push_back(h);
    // A process we may not keep a handle to still counts; it is looked for
    // again next time.
    if (!handles.empty()) alive_[image_path] = std::move(handles);
    return !found.empty();
}

bool ProcessWatch::Runs(const std::wstring& image_path) {
    std::optional<ProcessSnapshot> list;
    return Runs(image_path, [&]() -> const ProcessSnapshot& {
        if (!list) list.emplace();
        return *list;
    });
}

}  // namespace panel
