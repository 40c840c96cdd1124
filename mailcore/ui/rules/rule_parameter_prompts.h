// Asking for the parameter of a rule's action: a prompt, a file chooser, the
// printer chooser or a small dialog, by action.
#pragma once

#include <windows.h>

// The parameter (kRuleParameterSize bytes) is replaced by the answer: 1.
// 0 when the action asks for nothing or the prompt was cancelled (the
// parameter unchanged).
int ask_rule_parameter(HWND owner, int action, char* parameter);

// The parameter as the rule dialogs show it: "[Default Printer]" for Print
// without a printer, the colour's name for Highlight 0-14, else the text.
const char* shown_rule_parameter(int action, const char* parameter);
