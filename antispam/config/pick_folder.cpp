#include "antispam/config/pick_folder.h"

#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>

namespace skorvel {

namespace {

int CALLBACK PickFolderInit(HWND picker, UINT message, LPARAM, LPARAM initial) {
    if (message == BFFM_INITIALIZED && initial && *reinterpret_cast<const char*>(initial))
        SendMessageA(picker, BFFM_SETSELECTIONA, TRUE, initial);
    return 0;
}

}  // namespace

std::string PickFolder(HWND owner, const std::string& prompt, const std::string& initial) {
    // The newer style hosts shell views, which need OLE on this thread. A
    // thread already in the free-threaded model cannot have it and gets the
    // older style, which needs none.
    const HRESULT ole = OleInitialize(nullptr);
    char display[MAX_PATH] = {};
    BROWSEINFOA info{};
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.lpszTitle = prompt.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | (SUCCEEDED(ole) ? BIF_NEWDIALOGSTYLE : 0);
    info.lpfn = PickFolderInit;
    info.lParam = reinterpret_cast<LPARAM>(initial.c_str());
    std::string folder;
    if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info)) {
        char path[MAX_PATH] = {};
        if (SHGetPathFromIDListA(chosen, path)) folder = path;
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(ole)) OleUninitialize();
    return folder;
}

}  // namespace skorvel
