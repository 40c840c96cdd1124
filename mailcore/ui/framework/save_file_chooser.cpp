/*
 * Asks for a save name with the Windows dialog working directly in the caller's buffer. The buffer
 * must therefore hold terminated text on entry, which becomes the suggested name; cancelling and
 * failing both return 0.
 */
#include "mailcore/ui/framework/save_file_chooser.h"

#include <windows.h>
#include <commdlg.h>

#include "mailcore/ui/framework/dialog_owner.h"

int choose_save_file(char* path, int size, const char* title) {
    if (!path || size < 1) return 0;
    focus_keeper focus;
    OPENFILENAMEA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = dialog_owner();
    request.lpstrFilter = "All files (*.*)\0*.*\0";
    request.lpstrFile = path;
    request.nMaxFile = static_cast<DWORD>(size);
    request.lpstrTitle = title;
    request.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    return GetSaveFileNameA(&request) ? 1 : 0;
}
