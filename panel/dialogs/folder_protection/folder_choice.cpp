/*
 * Gets a folder from the system dialog and checks a folder typed by hand. Both functions answer
 * with an empty optional instead of a message, so the calling dialog decides what to tell the
 * user.
 */
#include "panel/dialogs/folder_protection/folder_choice.h"

#include <windows.h>
#include <shlobj.h>

#include "panel/formkit/form.h"

namespace panel {

std::optional<std::wstring> ChooseFolder(formkit::Form& owner, const std::wstring& prompt) {
    BROWSEINFOW info{};
    info.hwndOwner = owner.handle();
    info.lpszTitle = prompt.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen) return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListW(chosen, path);
    // The item list belongs to the caller and is freed before the result is tested, so both ways
    // out release it.
    CoTaskMemFree(chosen);
    if (!ok) return std::nullopt;
    return std::wstring(path);
}

std::optional<std::wstring> ExistingFolder(const std::wstring& field) {
    std::wstring folder = field;
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const bool drive = folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
    const bool unc = folder.size() > 2 && folder[0] == L'\\' && folder[1] == L'\\';
    if (!drive && !unc) return std::nullopt;
    // Asked while a drive root still has its backslash: "C:" alone would mean the current folder
    // of that drive, not its root.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    if (folder.size() == 3) folder.pop_back();  // "C:\" joins as "C:" + "\.htaccess"
    return folder;
}

}  // namespace panel
