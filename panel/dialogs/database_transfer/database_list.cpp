/*
 * Finds database names among the folders under mysql\data and runs the mysql client to create a
 * database or to feed it a script. Both client runs go through RunMysqlAsPanel and fill failure
 * only when they did not succeed. A caller that wants the database made first has to call
 * CreateDatabase before ImportScript, with the same name for both.
 */
#include "panel/dialogs/database_transfer/database_list.h"

#include <windows.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/text/code_page.h"
#include "panel/core/tools/mysql_client.h"
#include "panel/core/tools/tool_run.h"

namespace panel {

std::vector<std::wstring> DatabaseFolders(const TForm1& main) {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((main.ProgramFolder + L"mysql\\data\\*").c_str(), &found);
    // A folder that cannot be listed gives an empty result, not an error.
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L".." || name[0] == L'-')
            continue;
        out.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return out;
}

bool CreateDatabase(TForm1& main, const std::wstring& name, std::wstring& failure) {
    ToolCommand mysql;
    mysql.program = main.MysqlTool(L"mysql");
    mysql.time_limit_ms = 60000;
    // The statement travels on the client's input as UTF-8. IF NOT EXISTS makes a database that is
    // already there count as success.
    mysql.input = "CREATE DATABASE IF NOT EXISTS " + SqlIdentifier(ToCodePage(name, CP_UTF8)) + ";\n";
    ToolResult result = main.RunMysqlAsPanel(mysql);
    if (!result.succeeded()) failure = ToolFailureText(mysql, result);
    return result.succeeded();
}

bool ImportScript(TForm1& main, const std::wstring& script, const std::wstring& database, std::wstring& failure) {
    ToolCommand mysql;
    mysql.program = main.MysqlTool(L"mysql");
    // The name as the value of an option: a name beginning with "-" stays a name.
    if (!database.empty()) mysql.arguments.push_back(L"--database=" + database);
    mysql.input_file = script;
    // A big dump takes its time; one that hangs must not hold the panel forever.
    mysql.time_limit_ms = 60 * 60 * 1000;
    ToolResult result = main.RunMysqlAsPanel(mysql);
    if (!result.succeeded()) failure = ToolFailureText(mysql, result);
    return result.succeeded();
}

std::wstring DatabaseNameOfScript(const std::wstring& path) {
    std::wstring name = path.substr(path.find_last_of(L"\\/") == std::wstring::npos ? 0 : path.find_last_of(L"\\/") + 1);
    // "C:\dumps\shop.SQL" has become "shop.SQL" above and becomes "shop" here. The size test keeps
    // a file called just ".sql" from ending up with an empty name.
    if (name.size() > 4 && CompareStringOrdinal(name.c_str() + name.size() - 4, 4, L".sql", 4, TRUE) == CSTR_EQUAL)
        name.resize(name.size() - 4);
    return name;
}

}  // namespace panel
