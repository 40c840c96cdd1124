// The five-page settings sheet of one mailing list. The sheet edits a copy
// of the list's settings and members; OK writes them back under the list's
// lock, applying member edits to the membership file as it then stands, so
// that the mail road can use the list (and the robot change it) while the
// administrator edits.
#pragma once

#include <windows.h>

// 1 when the sheet ran (OK or Cancel), 0 when the list is unknown, cannot be
// locked within 3 seconds or the sheet failed to open.
int edit_list_settings(const char* list_name);
// edit_list_settings, giving the focus back to the window that had it.
int run_list_settings(const char* list_name);

extern "C" {
INT_PTR CALLBACK mlconfig_proc_1(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK mlconfig_proc_2(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK mlconfig_proc_3(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK mlconfig_proc_4(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK mlconfig_proc_5(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK isearch_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
}
