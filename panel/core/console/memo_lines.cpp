#include "panel/core/console/memo_lines.h"

#include <windows.h>

#include "panel/core/text/code_page.h"

namespace panel {

void AppendMemoLine(formkit::Control& memo, const std::wstring& line) {
    HWND edit = memo.handle();
    int end = GetWindowTextLengthW(edit);
    std::wstring add = line + L"\r\n";
    if (end > 0) {
        // A last line without its break gets one first.
        std::wstring text = memo.text();
        if (text.size() < 2 || text.compare(text.size() - 2, 2, L"\r\n") != 0) add = L"\r\n" + add;
    }
    SendMessageW(edit, EM_SETSEL, end, end);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
}

std::wstring ConsoleText(const std::string& bytes) { return FromCodePage(bytes, CP_OEMCP); }

}  // namespace panel
