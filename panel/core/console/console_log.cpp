/*
 * Runs commands in the background and brings their output lines back to the thread that made the
 * log. Each runner's reader thread passes lines to a hidden message-only window, whose procedure
 * hands them to the append callback. That thread must therefore keep pumping messages, or no line
 * arrives.
 */
#include "panel/core/console/console_log.h"

#include <algorithm>

#include "panel/core/console/gui_line_relay.h"

namespace panel {
namespace {
constexpr const wchar_t* kRelayClass = L"VantoraConsoleRelay";
}

ConsoleLog::ConsoleLog(Append append) : append_(std::move(append)) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = relay_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kRelayClass;
    RegisterClassW(&wc);  // fails harmlessly when already registered
    relay_ = CreateWindowW(kRelayClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(relay_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ConsoleLog::~ConsoleLog() {
    // Destroying a runner stops and joins its reader, so this must come before the drain. Lines
    // still queued are then taken back without reaching append_, and the window goes last.
    runners_.clear();  // no reader posts anything after this
    MSG msg;
    while (PeekMessageW(&msg, relay_, kConsoleLineMessage, kConsoleLineMessage, PM_REMOVE)) TakeRelayedLine(msg.lParam);
    DestroyWindow(relay_);
}

LRESULT CALLBACK ConsoleLog::relay_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == kConsoleLineMessage) {
        // The line is taken before the log pointer is tested, so it is released even when nobody
        // receives it.
        std::string line = TakeRelayedLine(lparam);
        auto* self = reinterpret_cast<ConsoleLog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && self->append_) self->append_(line);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

bool ConsoleLog::Run(const std::wstring& command_line) {
    // Finished runners stay in the list until this sweep, which is why Running() counts instead of
    // using the size.
    runners_.erase(std::remove_if(runners_.begin(), runners_.end(), [](const auto& r) { return r->Finished(); }),
                   runners_.end());
    auto runner = std::make_unique<ConsoleRunner>(command_line, RelayLinesTo(relay_));
    if (!runner->Start()) return false;
    runners_.push_back(std::move(runner));
    return true;
}

std::size_t ConsoleLog::Running() const {
    return static_cast<std::size_t>(
        std::count_if(runners_.begin(), runners_.end(), [](const auto& r) { return !r->Finished(); }));
}

}  // namespace panel
