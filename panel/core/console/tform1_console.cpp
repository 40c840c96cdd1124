// The main window's console runner and process test.
#include <windows.h>

#include "panel/core/console/memo_lines.h"
#include "panel/core/main_window/tform1_parts.h"
#include "panel/core/process/process_search.h"

namespace {

std::wstring from_ansi(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
    return w;
}

}  // namespace

void TForm1::Konsole(const std::string& command_line) { parts_->RunKonsole(from_ansi(command_line)); }

void TForm1::cmdNewLine(const std::string& line) { panel::AppendMemoLine(Memo1, panel::ConsoleText(line)); }

bool TForm1::IsProcessRunning(const std::wstring& file, bool whole_path) {
    return panel::IsProcessRunning(file, whole_path);
}

int KillTask(const std::wstring& image_path) { return panel::KillTask(image_path); }
