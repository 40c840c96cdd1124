/*
 * Builds the texts for a rule's row from the rule record alone, without changing it. The rule's
 * kind decides which part of the condition is read and whether an action is shown. Text from the
 * record passes through field, which bounds each read by a width.
 */
#include "mailcore/ui/rules/rule_row_text.h"

#include <cstring>

namespace {

// Stops at the null or at width, whichever comes first, so a full array without a terminator is
// read correctly.
std::string field(const char* text, size_t width) { return std::string(text, strnlen(text, width)); }

// Shows at most 20 characters between the quotes, and fewer when the array itself is shorter.
std::string quoted_start(const char* text, size_t width) { return "\"" + field(text, std::min<size_t>(width, 20)) + "\""; }

}  // namespace

const char* rule_kind_title(int kind) {
    switch (kind) {
    case RULE_HEADER: return "Headers";
    case RULE_EXPRESSION: return "Expression";
    case RULE_LABEL: return "Label";
    case RULE_COMMENT: return "Comment";
    case RULE_ALWAYS: return "Always";
    case RULE_LIST_SCAN: return "Scan list";
    case RULE_ATTRIBUTE: return "Attributes";
    case RULE_SIZE: return "Size";
    case RULE_ATTACHMENT: return "Attachment";
    default: return "";
    }
}

// Only the condition member that belongs to the rule's kind is read. Kinds without a case give an
// empty text.
std::string rule_contents_text(const filter_rule& rule) {
    const rule_condition& c = rule.condition;
    switch (rule.kind) {
    case RULE_HEADER: {
        // Bit n of the mask belongs to letter n, and a clear bit blanks its letter so that the
        // columns stay aligned. With bits 0 and 3 set the result is "F  S  ".
        std::string letters = "FCTSRE";
        for (int bit = 0; bit < 6; ++bit) {
            if (!(c.header.mask & (1u << bit))) letters[static_cast<size_t>(bit)] = ' ';
        }
        return letters + ((c.header.mask & HDR_EXACT) ? " is " : " contains ") +
               quoted_start(c.header.text, sizeof c.header.text);
    }
    case RULE_EXPRESSION: return field(c.expression.pattern, 79);
    case RULE_LIST_SCAN:
    case RULE_LABEL:
    case RULE_COMMENT: return field(c.text, 79);
    case RULE_ATTRIBUTE: return "[Open to view]";
    case RULE_SIZE:
        // The cast to uint32_t shows sizes with the top bit set as large numbers, so -1 would read
        // 4294967295. A comparison of zero counts as "Larger".
        return std::string(c.size.comparison < 0 ? "Smaller" : "Larger") + " than " +
               std::to_string(static_cast<unsigned long>(static_cast<uint32_t>(c.size.bytes))) + " bytes";
    case RULE_ATTACHMENT: {
        uint32_t mode = c.attachment.mode;
        // The low two bits hold one value for the part of the name, so they are compared as a
        // number. The list and pattern flags are tested singly, and the list flag wins when both
        // are set.
        const char* part = (mode & 3) == ATT_FULL_NAME ? "Fullname" : (mode & 3) == ATT_NAME_PART ? "Name" : "Extn";
        const char* how = (mode & ATT_LIST) ? "lists" : (mode & ATT_PATTERN) ? "matches" : "contains";
        return std::string(part) + " " + how + " " + quoted_start(c.attachment.pattern, sizeof c.attachment.pattern);
    }
    default: return "";
    }
}

std::string rule_action_text(const filter_rule& rule) {
    if (rule.kind == RULE_LABEL || rule.kind == RULE_COMMENT || rule.kind == RULE_END) return "";
    if (rule.action == ACT_CALL || rule.action == ACT_GOTO) {
        return std::string(rule.action == ACT_CALL ? "Call" : "Goto") + " " +
               field(rule.parameter, sizeof rule.parameter);
    }
    // A null name must be replaced, because a std::string cannot be built from a null pointer.
    const char* name = action_short_name(rule.action);
    return name ? name : "";
}
