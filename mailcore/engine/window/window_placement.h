// Placing the core's windows and building its modeless dialogs.
#pragma once

#include <windows.h>

// Centres the window over its parent's client area (the desktop's without a
// parent), never above or left of (5, 5). Null is ignored.
void center_window(HWND window);

// The module whose dialog templates the core uses (the program itself unless
// set otherwise).
void set_dialog_resource_module(HINSTANCE module);

// A modeless dialog from the named template; when the templates come from
// another module the dialog still belongs to the program's instance. Null
// when the template is missing.
HWND create_dialog_from_resource(const char* dialog_name, HWND parent, DLGPROC procedure);
