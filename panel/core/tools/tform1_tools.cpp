// The main window's runs of outside command-line tools.
#include <exception>

#include "panel/core/console/memo_lines.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/text/code_page.h"
#include "panel/core/tools/mysql_client.h"
#include "panel/formkit/application.h"

// The output reaches the memo only after the tool has ended, but the form's other handlers can run
// during the wait, since window messages are processed then. Code that calls this must expect the
// form's state to have changed on return.
panel::ToolResult TForm1::RunOutsideTool(const panel::ToolCommand& command) {
    panel::AppendMemoLine(Memo1, L"");
    panel::ToolResult result = panel::RunToolToEnd(command, [this] { app().process_messages(); });
    std::size_t start = 0;
    const std::string& out = result.output;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        // Takes in a last line without a line end; "a\r\nb" shows as a and b, and a closing line
        // end adds no empty line.
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        cmdNewLine(line);
        start = end + 1;
    }
    if (!result.succeeded()) panel::AppendMemoLine(Memo1, panel::ToolFailureText(command, result));
    return result;
}

std::wstring TForm1::MysqlTool(const std::wstring& name) const { return ProgramFolder + L"mysql\\bin\\" + name + L".exe"; }

panel::ToolResult TForm1::RunMysqlTool(panel::ToolCommand command, const std::string& user, const std::string& password) {
    // Lives to the end of this function, so the file is there for the whole run and gone
    // afterwards.
    panel::MysqlOptionFile options(GetTempDirectory(), user, password);
    // The MySQL tools accept this option only in first place.
    command.arguments.insert(command.arguments.begin(), options.argument());
    return RunOutsideTool(command);
}

panel::ToolResult TForm1::RunMysqlAsPanel(panel::ToolCommand command) {
    // The decrypted password is ANSI bytes, while the option file is UTF-8, hence the detour
    // through wide text.
    return RunMysqlTool(std::move(command), panel::kPanelDatabaseUser,
                        panel::ToCodePage(panel::FromCodePage(DecryptString(panel::ToCodePage(
                                                                  GetSetting(L"general", L"mysql_p"), CP_ACP)),
                                                              CP_ACP),
                                          CP_UTF8));
}
