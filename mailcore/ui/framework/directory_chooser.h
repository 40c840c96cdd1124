// Choosing a folder with the shell's folder browser.
#pragma once

#include <windows.h>

// Shows the browser (file-system folders only) titled with the string
// title_id and puts the chosen folder into the dialog's control. 1 when one
// was chosen.
int choose_directory_into(HWND dialog, int control_id, int title_id);
