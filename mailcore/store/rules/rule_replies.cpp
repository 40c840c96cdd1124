// Replies to the originator from a rule: a text file, a binary file or a
// notification template.
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/store/rules/rule_run.h"

void send_rule_reply(rule_run*, const filter_rule& rule, const char*) {
    write_system_message_fmt(kRuleSource, MSG_NORMAL, "Filter: %s: replies cannot be composed by this core yet",
                             action_keyword(rule.action));
}
