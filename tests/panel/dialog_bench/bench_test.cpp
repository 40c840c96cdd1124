// The bench's own roads: the panel's tool runner with the stand-in tools
// (input, output, exit codes, time limit), the option file that carries
// database passwords, and the stand-in server's answers; and the pages of
// a form as a user clicks through them.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/tools/mysql_client.h"
#include "panel/core/tools/tool_run.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/panel_test_support.h"

using formkit::Control;
using formkit::ControlKind;
using paneltest::wide;

namespace {

class Bench : public ::testing::Test {
protected:
    // Prepares a run of mysql without any login. Tests that need one hand the command to
    // RunMysqlTool, which puts the option file in front of these arguments.
    panel::ToolCommand mysql(std::vector<std::wstring> arguments, std::string input = {}) {
        panel::ToolCommand command;
        command.program = bench_.main().MysqlTool(L"mysql");
        command.arguments = std::move(arguments);
        command.input = std::move(input);
        return command;
    }
    bench::DialogBench bench_;
};

TEST_F(Bench, ToolRunsToItsEndWithInputOutputAndExitCode) {
    bench_.Answer("mysql", 0, "first line\r\nthe answer\r\n");
    // Arguments that are easily damaged when joined into one Windows command line: a blank, an
    // inner quote, a backslash at the end, which could swallow a closing quote, and an empty one,
    // which could vanish. Each must arrive as one unchanged argument.
    panel::ToolCommand command = mysql({L"a b", L"quote\"d", L"back\\slash\\", L""}, "SELECT 1;\n");
    panel::ToolResult result = panel::RunToolToEnd(command);
    ASSERT_TRUE(result.succeeded()) << formkit::narrow(result.error);
    EXPECT_EQ(result.output, "first line\r\nthe answer\r\n");
    auto calls = bench_.CallsOf("mysql");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"a b", "quote\"d", "back\\slash\\", ""}));
    EXPECT_EQ(calls[0].input, "SELECT 1;\n");

    bench_.Answer("mysql", 7, "ERROR 1: it went wrong\r\n");
    // The same command with a new answer. A tool that ran and returned 7 still counts as started,
    // so callers must ask succeeded() and not started.
    result = panel::RunToolToEnd(command);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exit_code, 7u);
    EXPECT_FALSE(result.succeeded());
    // The failure text joins program name, exit code and output, without the line end that the
    // output had.
    EXPECT_EQ(panel::ToolFailureText(command, result), L"mysql.exe: exit code 7: ERROR 1: it went wrong");
}

TEST_F(Bench, ToolOutputCanGoToAFileAndInputCanComeFromOne) {
    bench_.AddDatabase("shop", "CREATE TABLE t (a INT);\nINSERT INTO t VALUES (1);\n");
    bench_.StartMysqld();
    const std::string script = bench_.path("script.sql");
    testsupport::write_file(script, "USE shop;\nINSERT INTO t VALUES (2);\n");
    // No database is given as an argument, so the USE in the script has to choose it.
    panel::ToolCommand import = mysql({});
    import.input_file = wide(script);
    panel::ToolResult result = panel::RunToolToEnd(import);
    ASSERT_TRUE(result.succeeded()) << result.output;

    panel::ToolCommand dump;
    dump.program = bench_.main().MysqlTool(L"mysqldump");
    dump.arguments = {L"--no-data", L"shop"};
    dump.output_file = wide(bench_.path("shop.sql"));
    result = panel::RunToolToEnd(dump);
    ASSERT_TRUE(result.succeeded()) << result.output;
    const std::string dumped = testsupport::read_file(bench_.path("shop.sql"));
    EXPECT_NE(dumped.find("CREATE TABLE t (a INT);"), std::string::npos) << dumped;
    // The database holds two INSERTs by now, one from AddDatabase and one from the script, so
    // their absence is the work of --no-data.
    EXPECT_EQ(dumped.find("INSERT"), std::string::npos) << dumped;
    EXPECT_TRUE(result.output.empty()) << "the dump went to the file: " << result.output;
}

TEST_F(Bench, AToolThatHangsIsEndedAtItsTimeLimit) {
    bench_.Hang("mysqldump");
    panel::ToolCommand command;
    command.program = bench_.main().MysqlTool(L"mysqldump");
    // Short, because the test has to wait for the whole limit.
    command.time_limit_ms = 1500;
    const ULONGLONG start = GetTickCount64();
    panel::ToolResult result = panel::RunToolToEnd(command);
    EXPECT_TRUE(result.started);
    // A run that was cut off counts as started and timed out, but not as succeeded.
    EXPECT_TRUE(result.timed_out);
    EXPECT_FALSE(result.succeeded());
    // The bound is far above the limit of 1.5 seconds, so a slow machine doesn't fail the test
    // while a wait without end still does.
    EXPECT_LT(GetTickCount64() - start, 60000u);
    EXPECT_NE(panel::ToolFailureText(command, result).find(L"no answer within"), std::wstring::npos);
}

TEST_F(Bench, AMissingToolIsNoStartedRun) {
    panel::ToolCommand command;
    // No such program exists, so no process starts. The reason is then in error, as there is
    // neither an exit code nor output to go by.
    command.program = bench_.wfolder() + L"mysql\\bin\\nothing.exe";
    panel::ToolResult result = panel::RunToolToEnd(command);
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.error.empty());
}

// The option file holds the login while the tool runs and is gone after,
// whatever the password holds; the password is on no command line.
TEST_F(Bench, DatabaseLoginGoesThroughAnOptionFileThatIsDeletedAfterwards) {
    // Blanks, quotes, a backslash, an equals sign and the characters that can begin a comment all
    // have a meaning in an option file. The login below works only if the password comes through
    // unchanged.
    const std::string password = "p \"w\" 'x' \\y #z ;=";
    bench_.SetMysqlAccount("vantora_root", "localhost", password);
    bench_.AddDatabase("shop");
    bench_.StartMysqld();
    panel::ToolResult result =
        bench_.main().RunMysqlTool(mysql({L"shop"}, "CREATE TABLE t (a INT);\n"), "vantora_root", password);
    EXPECT_TRUE(result.succeeded()) << result.output;
    auto calls = bench_.CallsOf("mysql");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_FALSE(calls[0].args.empty());
    // MySQL's clients accept this option only as the first argument. Searching backwards from
    // position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(calls[0].args[0].rfind("--defaults-extra-file=", 0), 0u) << "the option file comes first";
    // Read from the record of the call, which keeps the file's text; the file itself no longer
    // exists at this point.
    EXPECT_EQ(calls[0].option_file(), panel::MysqlOptionFileText("vantora_root", password));
    EXPECT_FALSE(testsupport::file_exists(calls[0].field("option-file-path"))) << "deleted after the run";
    EXPECT_TRUE(bench_.CommandLinesFreeOf({password}));
    EXPECT_EQ(bench_.DatabaseStatements("shop"), "CREATE TABLE t (a INT);\n");

    // A wrong password is refused as the server would.
    result = bench_.main().RunMysqlTool(mysql({L"shop"}), "vantora_root", "wrong");
    EXPECT_EQ(result.exit_code, 1u);
    // 1045 is MySQL's number for a refused login.
    EXPECT_NE(result.output.find("1045"), std::string::npos) << result.output;
}

TEST_F(Bench, StandInToolsFailAsTheRealOnesWhenTheServerIsDown) {
    // StartMysqld is not called in this test, so the connection fails before the password matters.
    // 2003 is the client's number for a server it can't reach.
    panel::ToolResult result = bench_.main().RunMysqlTool(mysql({}, "SELECT 1;"), "vantora_root", "pw");
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_NE(result.output.find("2003"), std::string::npos) << result.output;
    // The log of the main window shows what happened.
    EXPECT_NE(bench_.main().Memo1.text().find(L"2003"), std::wstring::npos);
}

TEST(SqlText, LiteralsAndIdentifiersStayOneToken) {
    // The quote and the backslash each get a backslash in front, and the line end becomes the two
    // characters \n, so the literal stays on one line.
    EXPECT_EQ(panel::SqlStringLiteral("it's a \\ test\n"), "'it\\'s a \\\\ test\\n'");
    // Identifiers are escaped by doubling the backquote and not by a backslash: we`ird becomes
    // we``ird between its own backquotes.
    EXPECT_EQ(panel::SqlIdentifier("we`ird"), "`we``ird`");
    // The value stands in double quotes, so a quote or backslash inside it needs a backslash:
    // a"b\c is written as a\"b\\c.
    EXPECT_EQ(panel::MysqlOptionFileText("u", "a\"b\\c"), "[client]\r\nuser=\"u\"\r\npassword=\"a\\\"b\\\\c\"\r\n");
}

// A form with three pages, each with a field; the first also has a note.
class Pages : public ::testing::Test {
protected:
    // The sheet becomes the control's parent, which ties the control's visibility to that page
    // being chosen.
    Control& add(ControlKind kind, const wchar_t* name, int top, Control& sheet) {
        return form_.add_control(kind, name, L"", 10, top, 100, 21, &sheet);
    }
    bench::DialogBench bench_;
    // The order of these members matters, as they are initialised from top to bottom: the page
    // control needs form_, the sheets need the page control, and the fields need both form_ and
    // their sheet.
    formkit::Form form_{paneltest::app(), L"Seiten", 400, 300};
    Control& pages_ = form_.add_control(ControlKind::PageControl, L"PageControl1", L"", 8, 8, 380, 280);
    Control& one_ = form_.add_control(ControlKind::TabSheet, L"TabSheet1", L"Eins", 0, 0, 0, 0, &pages_);
    Control& two_ = form_.add_control(ControlKind::TabSheet, L"TabSheet2", L"Zwei", 0, 0, 0, 0, &pages_);
    Control& three_ = form_.add_control(ControlKind::TabSheet, L"TabSheet3", L"Drei", 0, 0, 0, 0, &pages_);
    Control& field1_ = add(ControlKind::Edit, L"Edit1", 10, one_);
    Control& note_ = add(ControlKind::Memo, L"Memo1", 40, one_);
    Control& field2_ = add(ControlKind::Edit, L"Edit2", 10, two_);
    Control& field3_ = add(ControlKind::CheckBox, L"CheckBox3", 10, three_);
};

TEST_F(Pages, AControlTheCodeHidStaysHiddenWhenItsTabIsChosen) {
    bench_.Show(form_);
    EXPECT_TRUE(field1_.visible()) << "the first page is chosen at the start";
    EXPECT_FALSE(field2_.visible());
    // Hides the control by its own flag while its page is chosen; the change of pages below must
    // not undo this.
    note_.set_visible(false);
    EXPECT_FALSE(note_.visible());
    ASSERT_TRUE(bench_.ClickTab(pages_, L"Zwei"));
    EXPECT_EQ(form_.chosen_tab_sheet(pages_), &two_);
    EXPECT_TRUE(field2_.visible());
    EXPECT_FALSE(field1_.visible());
    ASSERT_TRUE(bench_.ClickTab(pages_, L"Eins"));
    EXPECT_TRUE(field1_.visible());
    EXPECT_FALSE(note_.visible()) << "hidden by the code, also when its page is chosen";

    // Made visible while its page is not chosen: it shows with its page.
    ASSERT_TRUE(bench_.ClickTab(pages_, L"Drei"));
    // Only the control's own flag changes here. visible() also needs the chosen page, so it stays
    // false until "Eins" is back, while own_visible() is true at once.
    note_.set_visible(true);
    EXPECT_FALSE(note_.visible());
    EXPECT_TRUE(note_.own_visible());
    // A control that isn't showing can't be clicked, and the bench reports that with false.
    EXPECT_FALSE(bench_.Click(note_));
    ASSERT_TRUE(bench_.ClickTab(pages_, L"Eins"));
    EXPECT_TRUE(note_.visible());

    // Hiding the page control hides every page's controls; showing it
    // again brings back only those of the chosen page the code did not hide.
    field1_.set_visible(false);
    pages_.set_visible(false);
    EXPECT_FALSE(note_.visible());
    pages_.set_visible(true);
    EXPECT_TRUE(note_.visible());
    EXPECT_FALSE(field1_.visible());
    // Nothing hid this field by itself; it stays out of sight because "Drei" is not the chosen
    // page.
    EXPECT_FALSE(field3_.visible());
    bench_.Hide(form_);
}

TEST_F(Pages, AHiddenTabLeavesTheRowAndComesBackInItsPlace) {
    bench_.Show(form_);
    // "Drei" moves from place 2 to place 1 in the row, so a tab's place no longer equals its
    // sheet's place among all sheets.
    form_.set_tab_visible(two_, false);
    EXPECT_EQ(bench_.Tabs(pages_), (std::vector<std::wstring>{L"Eins", L"Drei"}));
    EXPECT_FALSE(two_.tab_visible());
    EXPECT_FALSE(bench_.ClickTab(pages_, L"Zwei"));
    // Choosing a hidden sheet from code has no effect: "Eins" stays chosen and the hidden page's
    // field stays out of sight.
    form_.show_tab_sheet(two_);
    EXPECT_EQ(form_.chosen_tab_sheet(pages_), &one_) << "a hidden page cannot be chosen";
    EXPECT_FALSE(field2_.visible());
    // The tab after the hidden one is found by its new place.
    ASSERT_TRUE(bench_.ClickTab(pages_, L"Drei"));
    EXPECT_EQ(form_.chosen_tab_sheet(pages_), &three_);
    EXPECT_TRUE(field3_.visible());
    EXPECT_TRUE(bench_.Click(field3_));

    // Hiding the chosen tab chooses another one; none left, nothing shows.
    form_.set_tab_visible(three_, false);
    // "Zwei" is still hidden, so "Eins" is the only page left to choose.
    EXPECT_EQ(form_.chosen_tab_sheet(pages_), &one_);
    EXPECT_FALSE(field3_.visible());
    EXPECT_TRUE(field1_.visible());
    form_.set_tab_visible(one_, false);
    // With no tab left the chosen sheet is null, which callers have to expect.
    EXPECT_EQ(form_.chosen_tab_sheet(pages_), nullptr);
    EXPECT_TRUE(bench_.Tabs(pages_).empty());
    EXPECT_FALSE(field1_.visible());
    EXPECT_FALSE(note_.visible());

    // Shown again, each tab takes its own place; a caption set meanwhile
    // is the one shown; the first tab back is chosen.
    two_.set_text(L"Zwo");
    form_.set_tab_visible(three_, true);
    // No page was chosen before, so the first tab to return becomes the chosen one, although it is
    // the last in order.
    EXPECT_EQ(form_.chosen_tab_sheet(pages_), &three_);
    EXPECT_TRUE(field3_.visible());
    // The two tabs come back in front of the chosen one, whose place moves from 0 to 1 and then to
    // 2. The choice must follow the sheet and not the old place.
    form_.set_tab_visible(one_, true);
    form_.set_tab_visible(two_, true);
    EXPECT_EQ(bench_.Tabs(pages_), (std::vector<std::wstring>{L"Eins", L"Zwo", L"Drei"}));
    EXPECT_EQ(form_.chosen_tab_sheet(pages_), &three_);
    EXPECT_EQ(SendMessageW(pages_.handle(), TCM_GETCURSEL, 0, 0), 2) << "the tab row shows the chosen page";
    EXPECT_FALSE(field1_.visible());
    // The renamed tab is found by its new caption and still leads to the field of its old sheet.
    ASSERT_TRUE(bench_.ClickTab(pages_, L"Zwo"));
    EXPECT_TRUE(field2_.visible());
    EXPECT_FALSE(field3_.visible());
    bench_.Hide(form_);
}

}  // namespace
