// Whether a server's process runs, answered cheaply enough to ask every few
// seconds on a machine with hundreds of processes: a process once found is
// kept by a handle and asked directly; with none alive, the image file tells
// whether any process can run from it; only when it may, the processes are
// listed (by file name first, full paths only for the namesakes).
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "panel/core/process/process_search.h"

namespace panel {

class ProcessWatch {
public:
    ProcessWatch() = default;
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // snapshot: the process list to search when one is needed (a poll pass
    // shares one list between its servers); made on first use.
    bool Runs(const std::wstring& image_path, const std::function<const ProcessSnapshot&()>& snapshot);
    bool Runs(const std::wstring& image_path);

    // How often the process list had to be searched (for tests and the
    // benchmark).
    int searches() const { return searches_; }

private:
    void Forget(const std::wstring& image_path);

    std::map<std::wstring, std::vector<HANDLE>> alive_;  // by image path as given
    int searches_ = 0;
};

}  // namespace panel
