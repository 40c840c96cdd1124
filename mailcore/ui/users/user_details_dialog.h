// The user-details dialog "USER": name, full name, mail password and APOP
// secret (both masked), administrator privileges and, for a new user, the
// welcome messages.
#pragma once

#include <windows.h>

#include "mailcore/engine/users/builtin_users.h"

// Runs the dialog on the record; true for OK (the record then holds what
// was entered). copy_welcome is set for a new user who gets the welcome
// messages.
bool show_user_dialog(HWND owner, builtin_user* user, bool new_user, bool* copy_welcome);
