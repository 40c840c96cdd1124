// What the rule list shows in its three columns, kind by kind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mailcore/ui/rules/rule_row_text.h"

namespace {

// Builds filter rules by hand and checks the title, contents and action texts that the rule list
// derives from each one. The make helper starts from a zeroed rule, so a test sets only the
// condition fields its kind uses. The table pairs each rule with its three expected strings, and
// one loop runs them all through the text functions.
filter_rule make(uint16_t kind, uint16_t action = ACT_DELETE, const char* parameter = "") {
    filter_rule rule{};
    rule.kind = kind;
    rule.action = action;
    std::strcpy(rule.parameter, parameter);
    return rule;
}

TEST(RuleRowText, EachKindShowsItsTitleContentsAndAction) {
    struct Case {
        filter_rule rule;
        const char* kind;
        std::string contents;
        std::string action;
    };
    filter_rule header = make(RULE_HEADER, ACT_MOVE, "bob");
    header.condition.header.mask = HDR_FROM | HDR_SUBJECT;
    // Longer than the contents column allows: the expected text stops after 20 characters, at "a
    // text much longer t".
    std::strcpy(header.condition.header.text, "a text much longer than twenty characters");
    filter_rule exact = header;
    // HDR_EXACT turns "contains" into "is"; the move action is kept from the copied rule.
    exact.condition.header.mask = HDR_SENDER | HDR_EXACT;
    std::strcpy(exact.condition.header.text, "x");
    filter_rule smaller = make(RULE_SIZE);
    // The sign of the first number picks the wording: -1 gives "Smaller than", 1 gives "Larger
    // than".
    smaller.condition.size = {-1, 5000};
    filter_rule larger = make(RULE_SIZE, ACT_CALL, "checks");
    larger.condition.size = {1, 70000};
    filter_rule attachment = make(RULE_ATTACHMENT, ACT_DELETE_ATTACHMENT);
    attachment.condition.attachment.mode = ATT_EXTENSION | ATT_LIST;
    std::strcpy(attachment.condition.attachment.pattern, ".exe,.com");
    // A label shows no action, even with an action and parameter set.
    filter_rule label = make(RULE_LABEL, ACT_GOTO, "never shown");
    std::strcpy(label.condition.text, "checks");
    filter_rule end = make(RULE_END);
    const std::vector<Case> cases{
        {header, "Headers", "F  S   contains \"a text much longer t\"", "Move to another user"},
        {exact, "Headers", "     E is \"x\"", "Move to another user"},
        {smaller, "Size", "Smaller than 5000 bytes", "Delete message"},
        {larger, "Size", "Larger than 70000 bytes", "Call checks"},
        {attachment, "Attachment", "Extn lists \".exe,.com\"", "Delete attachment"},
        {make(RULE_ATTRIBUTE, ACT_GOTO, "end"), "Attributes", "[Open to view]", "Goto end"},
        {label, "Label", "checks", ""},
        {make(RULE_DATE), "", "", "Delete message"},
        {end, "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(rule_kind_title(c.rule.kind), c.kind) << c.contents;
        EXPECT_EQ(rule_contents_text(c.rule), c.contents);
        EXPECT_EQ(rule_action_text(c.rule), c.action) << c.contents;
    }
}

}  // namespace
