// The mail server's modal dialogs run through one shared dialog procedure,
// stddlg_proc, which turns the dialog's messages into a few events and hands
// each to the dialog's one callback. A callback may open another callback
// dialog: the inner run restores the outer callback when it ends.
#pragma once

#include <windows.h>

enum dialog_event : int {
    DE_INIT = 1,               // result 1: the callback placed the focus itself
    DE_CANCEL = 2,             // button 2; the dialog ends with 2
    DE_OK = 3,                 // button 1; DLG_OVERRIDE keeps the dialog open
    DE_HELP = 4,               // button 9 or 25; never ends the dialog
    DE_BUTTON = 5,             // any other button; DLG_OVERRIDE ends the dialog with its id
    DE_LIST_DOUBLE_CLICK = 6,  // standard list box; DLG_OVERRIDE ends the dialog with its id
    DE_EDIT_CHANGE = 8,        // standard edit control's text changed
    DE_SELECTION_CHANGE = 9,   // standard combo or list box selection changed
};

constexpr int DLG_OVERRIDE = 0xFFFF;

// (dialog, event, control id) -> result as the event says.
typedef int (*dialog_callback)(HWND dialog, int event, int control_id);

INT_PTR CALLBACK stddlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Runs the named dialog resource modally, owned by the frame window, with
// stddlg_proc and the callback; the dialog's end value.
INT_PTR run_callback_dialog(const char* dialog_name, dialog_callback callback);
