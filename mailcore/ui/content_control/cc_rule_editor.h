// The rule-file editor of content control ("REDIT"): the rule file in the
// rich-text editor, with a syntax check that puts the caret on the first
// bad line and names what was expected there.
#pragma once

#include <windows.h>

// 1 when the file was saved (the old one kept as .BAK); an empty path beeps
// and gives 0.
int edit_cc_rule_file(const char* path);

// Parses the editor's text as a rule set: 1 without errors (an information
// box says so); 0 with the caret at the start of the bad line and a warning
// naming the line, the column and the expected statement.
int check_cc_rule_syntax(HWND editor);
