/*
 * Shows the Windows open dialog and turns its packed answer into a plain list of full paths,
 * whether one file or several were picked.
 */
#include "panel/dialogs/database_transfer/script_choice.h"

#include <windows.h>
#include <commdlg.h>

#include "panel/formkit/form.h"

namespace panel {

std::vector<std::wstring> ChooseScripts(formkit::Form& owner, bool several) {
    // The zeroed buffer also means that no file name is preset. It has to hold the whole
    // selection; when it does not fit, the call fails and the result is empty, as after a cancel.
    std::vector<wchar_t> buffer(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner.handle();
    ofn.lpstrFilter = L"SQL-Script (*.sql)\0*.sql\0";
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER | (several ? OFN_ALLOWMULTISELECT : 0);
    if (!GetOpenFileNameW(&ofn)) return {};
    // One file: its full path. Several: the folder, then each name.
    std::vector<std::wstring> parts;
    // The strings are separated by NUL and end with an empty one: "C:\dumps", "a.sql", "b.sql"
    // become "C:\dumps\a.sql" and "C:\dumps\b.sql".
    for (const wchar_t* p = buffer.data(); *p; p += wcslen(p) + 1) parts.emplace_back(p);
    if (parts.size() == 1) return parts;
    std::vector<std::wstring> out;
    std::wstring folder = parts[0];
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    for (std::size_t i = 1; i < parts.size(); ++i) out.push_back(folder + parts[i]);
    return out;
}

}  // namespace panel
