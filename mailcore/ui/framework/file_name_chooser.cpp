/*
 * Runs the Windows open or save dialog on a private copy of the caller's path and writes the
 * result back only if it fits. The incoming path is split into a start directory and a bare name,
 * and a path without a directory starts in g_last_directory. That static is updated only after a
 * bare name led to a choice, so calls that bring their own directory don't disturb it.
 */
#include "mailcore/ui/framework/file_name_chooser.h"

#include <windows.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/ui/framework/dialog_owner.h"

namespace {

// Where the last chooser started from a bare name ended up; later bare
// names start there.
char g_last_directory[MAX_PATH];

constexpr int kOpenTitle = 11;
constexpr int kSaveTitle = 12;

}  // namespace

int choose_file_name(char* path, int size, int mode, int title_id) {
    if (!path || size < 2) return 0;
    focus_keeper focus;
    std::string start(path, strnlen(path, static_cast<size_t>(size)));
    // "D:\lists\a.txt" is cut at 8 into "D:\lists" and "a.txt"; "C:a.txt" keeps the colon and
    // gives "C:" and "a.txt".
    size_t cut = start.find_last_of("\\/:");
    bool has_directory = cut != std::string::npos;
    std::string directory = has_directory ? start.substr(0, cut + (start[cut] == ':' ? 1 : 0)) : g_last_directory;
    std::string name = has_directory ? start.substr(cut + 1) : start;

    char title[256] = "";
    LoadStringA(dialog_module(), title_id ? title_id : mode == CHOOSE_SAVE ? kSaveTitle : kOpenTitle, title,
                sizeof title);
    // Larger than the caller's buffer, so that an overlong choice comes back whole and can be
    // measured and refused below.
    std::string chosen(static_cast<size_t>(size) + MAX_PATH, '\0');
    std::snprintf(chosen.data(), chosen.size(), "%s", name.c_str());

    OPENFILENAMEA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = dialog_owner();
    // The list needs two nulls at its end: the written one and the literal's own terminator.
    request.lpstrFilter = "All files\0*.*\0";
    request.lpstrFile = chosen.data();
    request.nMaxFile = static_cast<DWORD>(chosen.size());
    request.lpstrInitialDir = directory.empty() ? nullptr : directory.c_str();
    request.lpstrTitle = title[0] ? title : nullptr;
    request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (mode == CHOOSE_SAVE) request.Flags |= OFN_OVERWRITEPROMPT;
    if (mode == CHOOSE_EXISTING) request.Flags |= OFN_FILEMUSTEXIST;
    BOOL ok = mode == CHOOSE_SAVE ? GetSaveFileNameA(&request) : GetOpenFileNameA(&request);
    if (!ok) return 0;
    // A name too long for the caller's buffer would name another file.
    if (std::strlen(chosen.c_str()) > static_cast<size_t>(size) - 1) {
        MessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    std::snprintf(path, static_cast<size_t>(size), "%s", chosen.c_str());
    if (!has_directory && request.nFileOffset > 0) {
        std::snprintf(g_last_directory, sizeof g_last_directory, "%.*s", static_cast<int>(request.nFileOffset - 1),
                      chosen.c_str());
    }
    return 1;
}
