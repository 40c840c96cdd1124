// The main window's console runners: each command runs in the background and
// every output line it writes is handed, on the GUI thread, to append.
// Runners are released once their output has ended (at the next command) or
// with the log.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panel/core/console/console_runner.h"

namespace panel {

class ConsoleLog {
public:
    using Append = std::function<void(const std::string& line)>;

    // Must be made on the GUI thread: lines arrive through its messages.
    explicit ConsoleLog(Append append);
    ~ConsoleLog();
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    // false when the command cannot be started.
    bool Run(const std::wstring& command_line);

    // Runners whose output has not ended yet.
    std::size_t Running() const;

private:
    static LRESULT CALLBACK relay_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

    Append append_;
    HWND relay_ = nullptr;
    std::vector<std::unique_ptr<ConsoleRunner>> runners_;
};

}  // namespace panel
