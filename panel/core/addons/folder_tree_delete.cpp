/*
 * Deletes a folder through the shell and reports success only when the path is really gone.
 */
#include "panel/core/addons/folder_tree_delete.h"

#include <windows.h>
#include <shellapi.h>

namespace panel {

bool DeleteFolderTree(const std::wstring& folder) {
    std::wstring path = folder;
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    // A path of separators alone is empty by now and is refused before it reaches the shell.
    if (path.empty()) return false;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    path.push_back(L'\0');  // the list ends in two NULs
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = path.c_str();
    // FOF_ALLOWUNDO is left out, which is what makes the deletion bypass the recycle bin.
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    const int result = SHFileOperationW(&operation);
    path.pop_back();
    return result == 0 && !operation.fAnyOperationsAborted && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace panel
