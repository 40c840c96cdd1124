// The installer's one dialog, resource "Q32DATA": service name, desktop
// interaction, automatic start.
#pragma once

#include <windows.h>

#include "tools/svcrig/service_settings.h"

// lParam of WM_INITDIALOG is the service_settings the dialog shows and, on
// OK, fills. Ends with IDOK (1) or IDCANCEL (2).
INT_PTR CALLBACK install_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Runs the dialog modally; the result is IDOK only when the administrator
// confirmed, and then settings holds the choices.
INT_PTR run_install_dialog(HINSTANCE instance, service_settings* settings);
