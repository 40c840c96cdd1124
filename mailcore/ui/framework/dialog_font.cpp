/*
 * Passes one font to a window's child controls, nested ones included, through EnumChildWindows.
 */
#include "mailcore/ui/framework/dialog_font.h"

#include "mailcore/engine/services/services_table.h"

BOOL CALLBACK enum_children(HWND child, LPARAM font) {
    const int id = GetDlgCtrlID(child);
    if (id < 7001 || id > 7050) SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), font != 0);
    // FALSE would end the enumeration, so skipped controls return TRUE too.
    return TRUE;
}

void set_children_font(HWND window, HFONT font) {
    EnumChildWindows(window, enum_children, reinterpret_cast<LPARAM>(font));
}

void apply_dialog_font(HWND window) {
    HFONT font = reinterpret_cast<HFONT>(get_core_variable(CORE_VAR_DIALOG_FONT));
    if (font) set_children_font(window, font);
}
