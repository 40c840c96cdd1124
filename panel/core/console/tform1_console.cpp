// The main window's console runner and process test.
#include <windows.h>

#include "panel/core/console/memo_lines.h"
#include "panel/core/main_window/tform1_parts.h"
#include "panel/core/process/process_search.h"
#include "panel/core/text/code_page.h"

void TForm1::Konsole(const std::string& command_line) { parts_->RunKonsole(panel::FromCodePage(command_line, CP_ACP)); }

// The line is still raw OEM bytes here, unlike the command line in Konsole, which is decoded from
// the ANSI code page.
void TForm1::cmdNewLine(const std::string& line) { panel::AppendMemoLine(Memo1, panel::ConsoleText(line)); }

bool TForm1::IsProcessRunning(const std::wstring& file, bool whole_path) {
    // The panel:: qualifier is needed: without it the member would call itself endlessly.
    return panel::IsProcessRunning(file, whole_path);
}

int KillTask(const std::wstring& image_path) { return panel::KillTask(image_path); }
