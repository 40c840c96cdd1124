/*
 * Centres windows and creates modeless dialogs from the templates of a module that can be set
 * beforehand. That module is held in an atomic, as the one state shared between the setter and
 * dialog creation.
 */
#include "mailcore/engine/window/window_placement.h"

#include <atomic>

namespace {
std::atomic<HINSTANCE> g_dialog_module{nullptr};
}  // namespace

void center_window(HWND window) {
    if (!window) return;
    HWND parent = GetParent(window);
    RECT area;
    GetClientRect(parent ? parent : GetDesktopWindow(), &area);
    RECT own;
    GetWindowRect(window, &own);
    int width = own.right - own.left;
    int height = own.bottom - own.top;
    // A window 300 wide in an area 800 wide starts at 400 - 150 = 250.
    int left = (area.right - area.left) / 2 - width / 2;
    int top = (area.bottom - area.top) / 2 - height / 2;
    // MoveWindow takes client coordinates of the parent for a child window but screen coordinates
    // for others, so only the latter need the parent's origin added.
    if (parent && !(GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD)) {
        POINT origin = {0, 0};
        ClientToScreen(parent, &origin);
        left += origin.x;
        top += origin.y;
    }
    if (left < 5) left = 5;
    if (top < 5) top = 5;
    MoveWindow(window, left, top, width, height, TRUE);
}

void set_dialog_resource_module(HINSTANCE module) { g_dialog_module = module; }

HWND create_dialog_from_resource(const char* dialog_name, HWND parent, DLGPROC procedure) {
    HINSTANCE program = GetModuleHandleA(nullptr);
    HINSTANCE module = g_dialog_module ? g_dialog_module.load() : program;
    HWND dialog = CreateDialogA(module, dialog_name, parent, procedure);
    if (dialog && module != program) SetWindowLongPtrA(dialog, GWLP_HINSTANCE, reinterpret_cast<LONG_PTR>(program));
    return dialog;
}
