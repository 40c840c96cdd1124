// The frame's commands that edit rule files: the global rules, the outgoing
// rules and rule-set files.
#pragma once

#include <windows.h>

// RULES.TOL / ORULES.TOL from the base directory in the RULES dialog; on OK
// the file is written and, once it is, the edited list replaces the one jobs
// use. 1 when the rules were changed.
int edit_global_rules(HWND owner);
int edit_outgoing_rules(HWND owner);
// A new rule set (saved under a name asked for at the end) or one chosen
// with an open dialog. 1 when a file was written.
int edit_rule_set_file(HWND owner, int new_set);
