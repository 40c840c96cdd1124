// The frame's menu commands for filtering rules.
#pragma once

#include <windows.h>

// The global (CMD_GLOBAL_RULES) or outgoing (CMD_OUTGOING_RULES) rules.
void process_rules_command(HWND frame, UINT command);
// A new (CMD_NEW_RULE_SET) or an existing (CMD_EDIT_RULE_SET) rule set.
void rule_set_command(HWND frame, UINT command);
