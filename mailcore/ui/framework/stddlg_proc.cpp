// The shared dialog procedure and its runner.
#include <windows.h>

#include "mailcore/engine/window/window_placement.h"
#include "mailcore/ui/framework/callback_dialog.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/framework/dialog_owner.h"

namespace {

// The callback of the dialog running now; GUI thread only.
dialog_callback g_callback = nullptr;

// Without a callback the answer is 0, so each event takes its default course.
int raise(HWND dialog, int event, int id) { return g_callback ? g_callback(dialog, event, id) : 0; }

// Translates a control's notification into a dialog event according to its window class; controls
// of other classes raise nothing. What DLG_OVERRIDE means depends on the event: it keeps the
// dialog open on OK, but closes it on a list double click or an ordinary button.
void command(HWND dialog, int id, int code, HWND control) {
    if (!control) return;  // menus and accelerators
    char name[81] = {};
    GetClassNameA(control, name, sizeof name);
    if (lstrcmpiA(name, "EDIT") == 0) {
        if (code == EN_CHANGE) raise(dialog, DE_EDIT_CHANGE, id);
    } else if (lstrcmpiA(name, "COMBOBOX") == 0) {
        if (code == CBN_SELCHANGE) raise(dialog, DE_SELECTION_CHANGE, id);
    } else if (lstrcmpiA(name, "LISTBOX") == 0) {
        if (code == LBN_SELCHANGE) {
            raise(dialog, DE_SELECTION_CHANGE, id);
        } else if (code == LBN_DBLCLK && raise(dialog, DE_LIST_DOUBLE_CLICK, id) == DLG_OVERRIDE) {
            // The dialog's result is then the id of the list, not IDOK.
            EndDialog(dialog, id);
        }
    } else if (lstrcmpiA(name, "BUTTON") == 0 && code == BN_CLICKED) {
        switch (id) {
        case IDOK:
            // A callback can refuse to close here; the text file editor does so when its file
            // could not be written.
            if (raise(dialog, DE_OK, 0) != DLG_OVERRIDE) EndDialog(dialog, IDOK);
            break;
        case IDCANCEL:
            // The callback is told so that it can release what it holds, but its answer is ignored
            // and the dialog closes.
            raise(dialog, DE_CANCEL, 0);
            EndDialog(dialog, IDCANCEL);
            break;
        case 9:
        // The value of STOCK_HELP.
        case 25:
            raise(dialog, DE_HELP, 0);
            break;
        default:
            if (raise(dialog, DE_BUTTON, id) == DLG_OVERRIDE) EndDialog(dialog, id);
            break;
        }
    }
}

}  // namespace

INT_PTR CALLBACK stddlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        apply_dialog_font(dialog);
        center_window(dialog);
        int placed = g_callback ? g_callback(dialog, DE_INIT, 0) : 0;
        ShowWindow(dialog, SW_SHOW);
        // A callback that returns 1 has set the focus itself, and FALSE makes Windows leave it
        // there.
        return placed == 1 ? FALSE : TRUE;
    }
    case WM_COMMAND:
        command(dialog, LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR run_callback_dialog(const char* dialog_name, dialog_callback callback) {
    focus_keeper focus;
    // Kept so that a callback may run another dialog: when the inner one ends, events of the outer
    // dialog reach their own callback again.
    dialog_callback outer = g_callback;
    g_callback = callback;
    INT_PTR result = DialogBoxParamA(dialog_module(), dialog_name, dialog_owner(), stddlg_proc, 0);
    g_callback = outer;
    return result;
}
