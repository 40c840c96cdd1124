// The one-field prompt and the text prompt.
#pragma once

#include <windows.h>

// Runs the named one-field dialog (edit control 101) with prompt_dialog_proc;
// a name beginning with ":" is looked up without it. With a buffer (at least
// 80 bytes) the field starts with its text and, unless the dialog was
// cancelled, receives at most 79 characters back. The id the dialog ended
// with.
INT_PTR run_prompt_dialog(const char* dialog_name, char* buffer, int help_context);
INT_PTR CALLBACK prompt_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

enum prompt_text_flags : int {
    PROMPT_PASSWORD = 1,  // the typed text is masked
};

// 1 after OK with the new text in the buffer (at most min(size, 255) - 1
// characters), else 0 with the buffer unchanged. The title comes from the
// program's string table when title_id is not 0.
int prompt_text_dialog(char* buffer, int title_id, int size, int flags, const char* dialog_name);
// prompt_text_dialog with the stock dialog "GTXT".
int prompt_text(char* buffer, int title_id, int size, int flags);
INT_PTR CALLBACK gtext_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
