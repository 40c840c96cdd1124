// Window classes for windows made from a dialog template that names its own
// class (the MDI children's consoles, System Messages, statistics): the
// dialog manager keeps its state in the class's extra bytes.
#pragma once

#include <windows.h>

// 1 when the class is registered, 0 otherwise.
int register_dialog_class(HINSTANCE instance, WNDPROC procedure, const char* class_name);
