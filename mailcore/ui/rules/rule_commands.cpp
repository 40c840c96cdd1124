/*
 * Passes the frame's rule commands to the rule-file editors; a command that is not tested for gets
 * the other editor.
 */
#include "mailcore/ui/rules/rule_commands.h"

#include "mailcore/ui/frame/frame_resources.h"
#include "mailcore/ui/rules/rule_file_edits.h"

void process_rules_command(HWND frame, UINT command) {
    if (command == CMD_OUTGOING_RULES) {
        edit_outgoing_rules(frame);
    } else {
        edit_global_rules(frame);
    }
}

void rule_set_command(HWND frame, UINT command) { edit_rule_set_file(frame, command == CMD_NEW_RULE_SET); }
