/*
 * Registers a window class fit for dialog templates, with an arrow cursor and the system window
 * colour.
 */
#include "mailcore/ui/framework/dialog_class.h"

int register_dialog_class(HINSTANCE instance, WNDPROC procedure, const char* class_name) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.cbWndExtra = DLGWINDOWEXTRA;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // Windows expects a colour index plus one here, since zero means no brush.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = class_name;
    return RegisterClassA(&window_class) ? 1 : 0;
}
