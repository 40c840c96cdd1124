// The rule list dialog "RULES": a rule list in an owner-drawn list under a
// column header, with buttons that add, edit, invert, disable, move and
// delete rules.
#pragma once

#include <windows.h>

#include "mailcore/engine/lists/dlist.h"

// Runs the dialog on the list (filter_rule elements ending with the
// end-of-list record), which it changes in place. 1 when it ended with OK.
int run_rule_list_dialog(list_header* list, HWND owner);

extern "C" INT_PTR CALLBACK erule_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
