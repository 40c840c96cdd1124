/*
 * Lets the user pick a folder and writes its path into a dialog control.
 */
#include "mailcore/ui/framework/directory_chooser.h"

#include <shlobj.h>

#include "mailcore/ui/framework/dialog_owner.h"

int choose_directory_into(HWND dialog, int control_id, int title_id) {
    char title[256] = "";
    LoadStringA(dialog_module(), title_id, title, sizeof title);
    char display[MAX_PATH] = "";
    BROWSEINFOA request{};
    request.hwndOwner = dialog;
    request.pszDisplayName = display;
    request.lpszTitle = title;
    request.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST chosen = SHBrowseForFolderA(&request);
    // Null also when the user cancels; the control then keeps its text.
    if (!chosen) return 0;
    char path[MAX_PATH] = "";
    BOOL ok = SHGetPathFromIDListA(chosen, path);
    // The item list belongs to the caller and is freed before the result is tested, so both
    // outcomes release it.
    CoTaskMemFree(chosen);
    if (!ok || !path[0]) return 0;
    SetDlgItemTextA(dialog, control_id, path);
    return 1;
}
