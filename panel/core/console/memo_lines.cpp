#include "panel/core/console/memo_lines.h"

#include <windows.h>

#include "panel/core/text/code_page.h"

namespace panel {
namespace {

// Whether the memo's last line holds text (the memo does not end with a
// line break); asks for the last line only, not the whole text.
bool last_line_open(HWND edit) {
    const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    const LRESULT start = SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0);
    return start >= 0 && SendMessageW(edit, EM_LINELENGTH, static_cast<WPARAM>(start), 0) > 0;
}

// Drops whole lines from the top until at most keep characters remain.
void drop_oldest(HWND edit, int length, int keep) {
    const LRESULT line = SendMessageW(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(length - keep), 0);
    LRESULT cut = SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(line + 1), 0);
    if (cut < 0) cut = length - keep;  // one overlong line: cut inside it
    SendMessageW(edit, EM_SETSEL, 0, cut);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
}

}  // namespace

void AppendMemoLine(formkit::Control& memo, const std::wstring& line, int kept_characters) {
    HWND edit = memo.handle();
    int end = GetWindowTextLengthW(edit);
    std::wstring add = line + L"\r\n";
    // A last line without its break gets one first.
    if (end > 0 && last_line_open(edit)) add = L"\r\n" + add;
    const int keep = kept_characters - kept_characters / 4;
    if (end + static_cast<int>(add.size()) > kept_characters && end > keep) {
        drop_oldest(edit, end, keep);
        end = GetWindowTextLengthW(edit);
    }
    SendMessageW(edit, EM_SETSEL, end, end);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
}

std::wstring ConsoleText(const std::string& bytes) { return FromCodePage(bytes, CP_OEMCP); }

}  // namespace panel
