// The four-page sheet that edits one content-control definition: its name
// and reach, its black and white lists, its rule file and trigger, and what
// happens to a message that reaches the trigger.
#pragma once

#include <windows.h>

#include "mailcore/store/content_control/cc_definition.h"

// Each page stores its fields into the definition on OK. 1 when the sheet
// ended with OK. owner null: the frame.
int edit_cc_definition(cc_definition* definition, HWND owner);

extern "C" INT_PTR CALLBACK cc1_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
extern "C" INT_PTR CALLBACK cc2_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
extern "C" INT_PTR CALLBACK cc3_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
extern "C" INT_PTR CALLBACK cc4_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
