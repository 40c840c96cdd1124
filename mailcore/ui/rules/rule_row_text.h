// What one row of the rule list shows in its three columns.
#pragma once

#include <string>

#include "mailcore/store/rules/filter_rule.h"

// "Headers", "Expression", ...; empty for kinds the editor does not name.
const char* rule_kind_title(int kind);
// The contents column: header letters and text, patterns, sizes, ...
std::string rule_contents_text(const filter_rule& rule);
// The action column: "Call name" / "Goto name" or the action's short name;
// empty for labels and comments.
std::string rule_action_text(const filter_rule& rule);
