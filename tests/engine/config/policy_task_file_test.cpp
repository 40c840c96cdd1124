// TASKS.TOL: reading the fixture (quotes, commas inside quotes, skipped
// lines), the record's layout, and write -> read giving the same list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config_test_support.h"
#include "mailcore/engine/config/config_loader.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/config/policy_task_file.h"
#include "mailcore/engine/console/core_console.h"

namespace {

using testsupport::data_path;
using testsupport::read_file;

// Gives one line per task, its eight fields joined by "|", so that whole lists compare as text and
// a mismatch shows up readable.
std::string describe(const list_header& tasks) {
    std::string out;
    for (list_node* node = tasks.first; node; node = node->next) {
        auto* t = static_cast<const policy_task*>(dlist_element(&tasks, node));
        // A field filled to its last byte has no terminator, so the length is bounded by the field
        // size.
        auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
        out += text(t->name, sizeof t->name) + "|" + std::to_string(t->flags) + "|" + std::to_string(t->kind) +
               "|" + text(t->command, sizeof t->command) + "|" + text(t->result_file, sizeof t->result_file) +
               "|" + text(t->sentinel_file, sizeof t->sentinel_file) + "|" +
               std::to_string(t->exception_action) + "|" +
               text(t->action_parameter, sizeof t->action_parameter) + "\n";
    }
    return out;
}

class PolicyTasks : public testing::Test {
protected:
    // Both lists must know their element size before the reader appends policy_task records to
    // them.
    void SetUp() override {
        dlist_init(&tasks_, sizeof(policy_task), LIST_COPY_INLINE, 0);
        dlist_init(&again_, sizeof(policy_task), LIST_COPY_INLINE, 0);
    }
    // Runs even when an ASSERT has ended the test early, so the records are released in that case
    // too.
    void TearDown() override {
        dlist_clear(&tasks_);
        dlist_clear(&again_);
    }
    list_header tasks_{}, again_{};
};

TEST_F(PolicyTasks, FixtureReadsTheTwoCompleteTaskLines) {
    ASSERT_EQ(read_policy_task_file(data_path("TASKS.TOL").c_str(), &tasks_), 1);
    EXPECT_EQ(describe(tasks_),
              "Virus scan|16|0|c:\\scan\\scan.exe ~F|||2|\n"
              "Archive, with comma|33|1|c:\\arch.exe \"~F\"|c:\\out.txt|c:\\done.flg|3|c:\\saved\n");
    // A file that cannot be opened gives 0 and leaves the list as it was, with the two tasks read
    // before.
    EXPECT_EQ(read_policy_task_file("C:\\no\\such\\TASKS.TOL", &tasks_), 0);
    EXPECT_EQ(tasks_.count, 2);
}

// The console sink used below is a lambda without captures, so what it collects needs a variable
// outside the test.
std::string g_console;

// Blanks around a field are dropped and those inside it kept, so the command keeps " /all /quiet
// ~F". An empty field still counts: the sixth of the first line and the eighth after the closing
// comma of the second. In quotes a doubled backslash is read as one.
TEST_F(PolicyTasks, HandWrittenUnquotedFieldsSplitAtCommasOnly) {
    ConfigDirectory dir;
    std::string path = dir.file("TASKS.TOL");
    testsupport::write_file(path,
                            "Task: Scan all, 16, 0, c:\\scan\\scan.exe /all /quiet ~F , c:\\out.txt, , 2, keep\n"
                            "Task:Tidy,0,1,\"c:\\\\tidy.exe\" ,res,sent,0,\n");
    ASSERT_EQ(read_policy_task_file(path.c_str(), &tasks_), 1);
    EXPECT_EQ(describe(tasks_),
              "Scan all|16|0|c:\\scan\\scan.exe /all /quiet ~F|c:\\out.txt||2|keep\n"
              "Tidy|0|1|c:\\tidy.exe|res|sent|0|\n");
}

TEST_F(PolicyTasks, LinesThatCannotBeReadAreReportedWithTheirNumbers) {
    ConfigDirectory dir;
    std::string path = dir.file("TASKS.TOL");
    g_console.clear();
    set_core_console_sink([](const char* text) { g_console += text; });
    ASSERT_EQ(read_policy_task_file(data_path("TASKS.TOL").c_str(), &tasks_), 1);
    testsupport::write_file(path, "Task: a,0,0,cmd,res,sent,1,param,extra\nTask: \"b\" x,0,0,c,r,s,1,p\n");
    // The result is 1 even though neither line gave a task; a bad line is reported and does not
    // fail the read.
    ASSERT_EQ(read_policy_task_file(path.c_str(), &tasks_), 1);
    // The sink is process-wide and is taken off before the checks, so that later tests do not
    // print into g_console.
    set_core_console_sink(nullptr);
    EXPECT_EQ(tasks_.count, 2);  // the fixture's two good lines only
    // Fixture: seven fields, another key, an open quote; then a ninth field
    // and text after a closing quote.
    EXPECT_EQ(g_console,
              "Warning: TASKS.TOL line 9 cannot be read; the task is ignored.\n"
              "Warning: TASKS.TOL line 10 cannot be read; the task is ignored.\n"
              "Warning: TASKS.TOL line 11 cannot be read; the task is ignored.\n"
              "Warning: TASKS.TOL line 1 cannot be read; the task is ignored.\n"
              "Warning: TASKS.TOL line 2 cannot be read; the task is ignored.\n");
}

TEST_F(PolicyTasks, WriteThenReadGivesTheSameListAndTheHeader) {
    ConfigDirectory dir;
    ASSERT_EQ(read_policy_task_file(data_path("TASKS.TOL").c_str(), &tasks_), 1);
    policy_task longest{};
    memset(longest.name, 'N', sizeof longest.name);  // no terminator: the writer must not run on
    // One byte short of the field in a zeroed record, so this text is terminated. It is the
    // longest that comes back whole.
    memset(longest.command, 'C', sizeof longest.command - 1);
    longest.exception_action = TASK_SAVE;
    dlist_append(&tasks_, &longest, 1);
    std::string path = dir.file("TASKS.TOL");
    ASSERT_EQ(write_policy_task_file(path.c_str(), &tasks_), 1);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // file begins with this text.
    EXPECT_EQ(read_file(path).rfind("#\r\n# Tolvane/32 policy task list file\r\n#\r\n\r\nTask: \"Virus scan\",16,0,", 0),
              0u);
    ASSERT_EQ(read_policy_task_file(path.c_str(), &again_), 1);
    // The name field has 50 bytes, so its 50 letters come back as 49 and a terminator. The command
    // needs no such change.
    std::string expected = describe(tasks_);
    // Texts are cut to their field size minus one.
    expected.replace(expected.find(std::string(50, 'N')), 50, std::string(49, 'N'));
    EXPECT_EQ(describe(again_), expected);
}

TEST_F(PolicyTasks, LoaderReadsTasksFromTheBaseDirectory) {
    ConfigDirectory dir;
    dir.use_fixture("minimal.ini");
    testsupport::write_file(dir.file("TASKS.TOL"), read_file(data_path("TASKS.TOL")));
    ASSERT_EQ(load_core_config(), 1);
    EXPECT_EQ(current_core_config().policy_tasks.count, 2);
    // Without clearing the list first, this load would bring the count to 4.
    ASSERT_EQ(load_core_config(), 1);  // a second load starts from an empty list
    EXPECT_EQ(current_core_config().policy_tasks.count, 2);
}

}  // namespace
