// Find (F5) and replace (F6) in a rich-text editor.
#pragma once

#include <windows.h>

#include <string>

// Runs the find dialog, or the replace dialog, on the editor.
void run_rich_edit_search(HWND editor, bool replace);

// Selects the next occurrence after the selection (wrapping to the start
// once): true when found.
bool rich_edit_find_next(HWND editor, const std::string& text, bool match_case);
// Replaces every occurrence (each one undoable); the number replaced.
int rich_edit_replace_all(HWND editor, const std::string& text, const std::string& replacement, bool match_case);
