// The real tolvane.exe: a rule made in the global rules editor through its
// menu command and dialogs is written to RULES.TOL and acts on the very
// next message through the road.
#include <gtest/gtest.h>

#include "tests/ui/desktop/desktop_core.h"

namespace {

// Clicks a button whose handler opens a modal dialog and returns that
// dialog (the click is posted, so this side does not wait for it).
HWND open_by_click(const desktop_run& run, HWND dialog, int button, const std::string& caption) {
    click(dialog, button);
    return run.dialog(caption);
}

TEST(RuleEditorRoad, AMoveRuleMadeInTheEditorMovesTheNextMessage) {
    desktop_base base;
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    run.command(250);
    HWND rules = run.dialog("Edit filtering rule set");
    ASSERT_NE(rules, nullptr);

    HWND r1 = open_by_click(run, rules, 101, "Rule triggered by standard headers");
    ASSERT_NE(r1, nullptr);
    click(r1, 104);  // Subject
    set_text(r1, 120, "quarterly figures");
    // "Move message to another user" is the second action of the list.
    HWND combo = GetDlgItem(r1, 202);
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    SendMessageA(r1, WM_COMMAND, MAKEWPARAM(202, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    HWND prompt = open_by_click(run, r1, 205, "Move: enter local user address");
    ASSERT_NE(prompt, nullptr);
    set_text(prompt, 101, "bob");
    click(prompt, IDOK);
    ASSERT_TRUE(eventually([&] { return window_text(GetDlgItem(r1, 204)) == "bob"; }));
    click(r1, IDOK);
    ASSERT_TRUE(eventually([&] { return !IsWindow(r1); }));
    click(rules, IDOK);
    ASSERT_TRUE(eventually([&] { return !IsWindow(rules); }));

    std::string file = testsupport::read_file(base.core.base.file("RULES.TOL"));
    EXPECT_EQ(file.rfind("Tolvane Global Rules", 0), 0u) << file;
    EXPECT_NE(file.find("If header \"S\" contains \"quarterly figures\" Move \"bob\""), std::string::npos) << file;

    // The next messages: the one the rule names goes to bob instead of
    // alice, the other one stays alice's.
    base.queue_submission("R1", "alice", "the quarterly figures");
    base.queue_submission("R2", "alice", "lunch");
    ASSERT_TRUE(base.wait_for_mail("bob", 1));
    ASSERT_TRUE(base.wait_for_mail("alice", 1));
    Sleep(2000);
    ASSERT_EQ(base.mailbox("bob").size(), 1u);
    ASSERT_EQ(base.mailbox("alice").size(), 1u);
    EXPECT_NE(testsupport::read_file(base.mail + "\\bob\\" + base.mailbox("bob")[0]).find("Subject: the quarterly figures"),
              std::string::npos);
    EXPECT_NE(testsupport::read_file(base.mail + "\\alice\\" + base.mailbox("alice")[0]).find("Subject: lunch"),
              std::string::npos);

    // Cancel leaves the file and the rules in service as they were.
    run.command(250);
    rules = run.dialog("Edit filtering rule set");
    ASSERT_NE(rules, nullptr);
    click(rules, 122);  // Clear
    click(rules, IDCANCEL);
    ASSERT_TRUE(eventually([&] { return !IsWindow(rules); }));
    EXPECT_EQ(testsupport::read_file(base.core.base.file("RULES.TOL")), file);
    EXPECT_EQ(run.close(), 0);
}

}  // namespace
