/*
 * Moves ownership of a heap copy of each line through a posted message, from the thread that calls
 * the handler to the one that takes the message.
 */
#include "panel/core/console/gui_line_relay.h"

#include <memory>

namespace panel {

ConsoleRunner::LineHandler RelayLinesTo(HWND window) {
    return [window](const std::string& line) {
        auto copy = std::make_unique<std::string>(line);
        // Ownership leaves only after a successful post; otherwise the unique_ptr frees the copy
        // here.
        if (PostMessageW(window, kConsoleLineMessage, 0, reinterpret_cast<LPARAM>(copy.get()))) copy.release();
    };
}

std::string TakeRelayedLine(LPARAM lparam) {
    std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lparam));
    return line ? *line : std::string();
}

}  // namespace panel
