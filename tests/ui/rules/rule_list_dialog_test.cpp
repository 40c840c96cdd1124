// The rule list dialog and the rule-kind dialogs driven as the administrator
// does: rules added, inverted, disabled, moved, deleted and edited with the
// buttons; what the dialog leaves in the list is written and read back by
// the rule file reader as the same rules.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "mailcore/store/rules/rule_file.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/rules/rule_list_dialog.h"
#include "tests/support/test_support.h"
#include "tests/ui/support/window_bench.h"

namespace {

filter_rule* rule_at(list_header* list, int ordinal) {
    list_node* node = dlist_at(list, ordinal);
    return node ? static_cast<filter_rule*>(dlist_element(list, node)) : nullptr;
}

void select_row(HWND dialog, list_header* list, int ordinal) {
    SendDlgItemMessageA(dialog, 100, LDU_SELECT, LDU_SELECT_ONLY, reinterpret_cast<LPARAM>(dlist_at(list, ordinal)));
}

// Answers a text prompt opened by the click, checking its title.
void answer_prompt(HWND dialog, int button, const std::string& title, const std::string& text) {
    uibench::WhileModal(
        [&] {
            uibench::ClickButton(dialog, button);
            return INT_PTR{0};
        },
        [&](HWND prompt) {
            EXPECT_EQ(uibench::WindowText(prompt), title);
            uibench::SetEditText(prompt, 101, text);
            uibench::ClickButton(prompt, IDOK);
        });
}

void choose_action(HWND dialog, const char* long_name) {
    HWND combo = GetDlgItem(dialog, 202);
    ASSERT_NE(SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(long_name)),
              CB_ERR)
        << long_name;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(202, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

TEST(RuleListDialog, ButtonsBuildTheRulesThatTheReaderReadsBack) {
    uibench::RegisterClasses();
    list_header rules{};
    dlist_init(&rules, sizeof(filter_rule), LIST_COPY_BLOCK, 0);
    filter_rule end = end_of_list_rule();
    dlist_append(&rules, &end, 0);
    std::string list_shot, rule_shot;

    INT_PTR result = uibench::WhileModal([&] { return INT_PTR{run_rule_list_dialog(&rules, nullptr)}; }, [&](HWND dialog) {
        EXPECT_EQ(uibench::WindowText(dialog), "Edit filtering rule set");
        // A header rule, made in R1 with its parameter asked for by "Set...".
        uibench::WhileModal(
            [&] {
                uibench::ClickButton(dialog, 101);
                return INT_PTR{0};
            },
            [&](HWND r1) {
                EXPECT_EQ(uibench::WindowText(r1), "Rule triggered by standard headers");
                HWND combo = GetDlgItem(r1, 202);
                // The attachment actions belong to attachment rules only.
                EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>("Save attachment to file")),
                          CB_ERR);
                uibench::ClickButton(r1, 101);  // From
                uibench::ClickButton(r1, 104);  // Subject
                uibench::SetEditText(r1, 120, "weekly report");
                choose_action(r1, "Move message to another user");
                answer_prompt(r1, 205, "Move: enter local user address", "bob");
                EXPECT_EQ(uibench::WindowText(GetDlgItem(r1, 204)), "bob");
                choose_action(r1, "Print message");
                EXPECT_EQ(uibench::WindowText(GetDlgItem(r1, 204)), "bob");
                choose_action(r1, "Move message to another user");
                rule_shot = uibench::Screenshot(r1, "rule-header-dialog");
                uibench::ClickButton(r1, IDOK);
            });
        // A comment, then a size rule given up with Cancel.
        answer_prompt(dialog, 108, "Enter text for comment", "mail for bob");
        uibench::WhileModal(
            [&] {
                uibench::ClickButton(dialog, 104);
                return INT_PTR{0};
            },
            [&](HWND r4) { uibench::ClickButton(r4, IDCANCEL); });
        ASSERT_EQ(rules.count, 3);
        EXPECT_EQ(rule_at(&rules, 1)->kind, RULE_HEADER);
        EXPECT_EQ(rule_at(&rules, 2)->kind, RULE_COMMENT);

        // The header rule inverted, disabled and moved below the comment.
        select_row(dialog, &rules, 1);
        uibench::ClickButton(dialog, 111);
        uibench::ClickButton(dialog, 130);
        uibench::ClickButton(dialog, 121);
        EXPECT_EQ(rule_at(&rules, 2)->kind, RULE_HEADER);
        // Down from the last rule and Delete on "(End of List)" change nothing.
        uibench::ClickButton(dialog, 121);
        select_row(dialog, &rules, 3);
        uibench::ClickButton(dialog, 124);
        uibench::ClickButton(dialog, 120);
        ASSERT_EQ(rules.count, 3);
        EXPECT_EQ(rule_at(&rules, 1)->kind, RULE_COMMENT);
        EXPECT_EQ(rule_at(&rules, 3)->kind, RULE_END);

        // A double-click opens the rule in its dialog with its fields.
        select_row(dialog, &rules, 2);
        uibench::WhileModal(
            [&] {
                SendMessageA(dialog, LDU_OPEN, 0, reinterpret_cast<LPARAM>(dlist_at(&rules, 2)));
                return INT_PTR{0};
            },
            [&](HWND r1) {
                EXPECT_EQ(IsDlgButtonChecked(r1, 101), BST_CHECKED);
                EXPECT_EQ(IsDlgButtonChecked(r1, 102), BST_UNCHECKED);
                EXPECT_EQ(IsDlgButtonChecked(r1, 104), BST_CHECKED);
                EXPECT_EQ(uibench::WindowText(GetDlgItem(r1, 120)), "weekly report");
                EXPECT_EQ(uibench::WindowText(GetDlgItem(r1, 202)), "Move message to another user");
                uibench::ClickButton(r1, 121);  // exact match
                uibench::ClickButton(r1, IDOK);
            });
        list_shot = uibench::Screenshot(dialog, "rule-list-dialog");
        uibench::ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(list_shot.empty());
    EXPECT_FALSE(rule_shot.empty());

    const filter_rule& header = *rule_at(&rules, 2);
    EXPECT_EQ(header.condition.header.mask, HDR_FROM | HDR_SUBJECT | HDR_EXACT);
    EXPECT_EQ(header.flags, RULE_NOT | RULE_DISABLED);
    EXPECT_EQ(header.action, ACT_MOVE);
    EXPECT_STREQ(header.parameter, "bob");

    testsupport::ScratchDir dir;
    std::string path = dir.file("EDITED.RUL");
    ASSERT_EQ(write_rule_file(&rules, path.c_str(), "Edited"), 1);
    list_header back{};
    char title[kRuleTitleSize] = "";
    load_rule_file(&back, path.c_str(), title);
    EXPECT_STREQ(title, "Edited");
    ASSERT_EQ(back.count, rules.count);
    for (int i = 1; i <= rules.count; ++i) {
        const filter_rule& a = *rule_at(&rules, i);
        const filter_rule& b = *rule_at(&back, i);
        EXPECT_EQ(a.kind, b.kind) << i;
        EXPECT_EQ(a.flags, b.flags) << i;
        EXPECT_EQ(std::memcmp(&a.condition, &b.condition, sizeof a.condition), 0) << i;
        EXPECT_EQ(a.action, b.action) << i;
        EXPECT_EQ(std::memcmp(a.parameter, b.parameter, sizeof a.parameter), 0) << i;
    }
    dlist_clear(&back);
    dlist_clear(&rules);
}

}  // namespace
