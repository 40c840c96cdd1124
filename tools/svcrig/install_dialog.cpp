/*
 * Runs the modal dialog that edits a caller-owned settings record. The record's address travels as
 * the creation parameter to WM_INITDIALOG, which stores it in the dialog and fills the controls.
 * OK reads the controls back through that stored pointer, while Cancel closes the dialog without
 * touching the record.
 */
#include "tools/svcrig/install_dialog.h"

#include "tools/svcrig/install_dialog_ids.h"

namespace {

// The settings live in the caller's frame for the dialog's whole run.
service_settings* dialog_settings(HWND dialog) {
    return reinterpret_cast<service_settings*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void on_init(HWND dialog, service_settings* settings) {
    // The pointer must be stored here because later messages do not carry it, and on_ok writes
    // through it unchecked.
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(settings));
    SetDlgItemTextA(dialog, IDC_SERVICE_NAME, settings->name);
    CheckDlgButton(dialog, IDC_INTERACT_DESKTOP, settings->interact_with_desktop ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_START_AUTOMATICALLY, settings->start_automatically ? BST_CHECKED : BST_UNCHECKED);
}

void on_ok(HWND dialog) {
    service_settings* settings = dialog_settings(dialog);
    // The size includes the terminator, so a longer name is cut to SERVICE_NAME_MAX characters. An
    // empty name is accepted here.
    GetDlgItemTextA(dialog, IDC_SERVICE_NAME, settings->name, SERVICE_NAME_MAX + 1);
    settings->interact_with_desktop = IsDlgButtonChecked(dialog, IDC_INTERACT_DESKTOP) == BST_CHECKED;
    settings->start_automatically = IsDlgButtonChecked(dialog, IDC_START_AUTOMATICALLY) == BST_CHECKED;
    EndDialog(dialog, IDOK);
}

}  // namespace

INT_PTR CALLBACK install_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        on_init(dialog, reinterpret_cast<service_settings*>(lparam));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
            on_ok(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// DialogBoxParamA returns -1 when the dialog cannot be created, so callers should compare the
// result with IDOK and not just test for nonzero.
INT_PTR run_install_dialog(HINSTANCE instance, service_settings* settings) {
    return DialogBoxParamA(instance, "Q32DATA", nullptr, install_dialog_proc, reinterpret_cast<LPARAM>(settings));
}
