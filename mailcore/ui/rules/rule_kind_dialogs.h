// Editing one rule in the dialog of its kind (R1 to R7), or in the one-line
// prompt for labels and comments.
#pragma once

#include <windows.h>

#include "mailcore/store/rules/filter_rule.h"

// 1 when the rule was changed with OK; 0 when cancelled, and for date, age
// and colour rules, which the editor cannot change.
int edit_rule_record(HWND owner, filter_rule* rule);
