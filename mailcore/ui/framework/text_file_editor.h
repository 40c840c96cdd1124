// The text-file editor: a dialog with one multi-line edit control showing a
// whole text file. OK keeps the old file as <name>.BAK and replaces the file
// in one step with the edited text; Cancel leaves it untouched.
#pragma once

// 1 when the file was saved, else 0; an empty path only beeps.
int edit_text_file_dialog(const char* path, const char* dialog_name, int help_context);
// With help context 3.
int edit_text_file_as(const char* path, const char* dialog_name);
// With the stock dialog "FEDIT".
int edit_text_file(const char* path);
