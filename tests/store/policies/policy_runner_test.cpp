// Policy tasks on real queue jobs with a probe program as the task: exit
// codes and sentinel files, per-part tasks, the exception actions, the
// command's "~" codes, and a task that never ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/store/policies/policy_runner.h"
#include "tests/engine/queue/queue_fixture.h"
#include "tests/store/policies/policy_fixture.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

const std::string kPlain = "From: ann@far.example\r\nSubject: plain\r\n\r\nplain body\r\n";
const std::string kMime =
    "From: ann@far.example\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
    "--B\r\nContent-Type: text/plain\r\n\r\ntext part\r\n"
    "--B\r\nContent-Type: application/octet-stream; name=\"x & calc.exe\"\r\n\r\nbinary\r\n"
    "--B--\r\n";

// Fields not set here stay zero, and snprintf cuts an overlong text to fit its array, with the
// terminating null kept.
policy_task task_of(const char* name, uint32_t flags, uint32_t kind, const std::string& command,
                    int32_t action = TASK_DELETE, const std::string& parameter = "") {
    policy_task task{};
    task.flags = flags;
    task.kind = kind;
    std::snprintf(task.name, sizeof task.name, "%s", name);
    std::snprintf(task.command, sizeof task.command, "%s", command.c_str());
    task.exception_action = action;
    std::snprintf(task.action_parameter, sizeof task.action_parameter, "%s", parameter.c_str());
    return task;
}

// Runs a task list against a freshly created job. A result of 1 lets the message go on and -1
// means that a task stopped it; phase 1 is for tasks marked TASK_PREFILTER and phase 0 for those
// without it.
class PolicyRunner : public queuetest::QueueTest {
protected:
    void SetUp() override {
        QueueTest::SetUp();
        set_base_directory(dir.path().c_str());
        dlist_init(&tasks, sizeof(policy_task), LIST_COPY_INLINE, 0);
        // Quoted, since the path may contain spaces and is followed by arguments.
        probe = "\"" + policytest::probe_path() + "\"";
    }
    void TearDown() override {
        dlist_clear(&tasks);
        QueueTest::TearDown();
    }
    // Callers pass temporaries that die with the statement, so the list must keep its own copy.
    void add(const policy_task& task) { dlist_append(&tasks, &task, 1); }

    // Writes the message into a new job, closes it and opens it again before the tasks run. 99
    // marks a job that could not be created and matches no expected result.
    int run(const std::string& message, int phase, job_flags flags = 0) {
        job_record* job = create_job(QUEUE_CORE, "ann@far.example", nullptr, flags);
        if (!job) return 99;
        add_job_recipient(job, "bob@local.test");
        append_job_data(job, message.data(), static_cast<int>(message.size()));
        close_job(job);
        open_job(job);
        int result = run_policy_tasks(job, &tasks, phase);
        close_job(job);
        return result;
    }

    list_header tasks{};
    std::string probe;
};

TEST_F(PolicyRunner, CommandCodes) {
    char out[512];
    // ~~ gives a tilde, ~5 stays as it is and ~Q vanishes. In "x & calc.exe" the two spaces and
    // the ampersand each become an underscore, giving x___calc.exe, and ~Z gives its extension.
    ASSERT_EQ(expand_task_command(out, sizeof out, "scan ~~ ~5 ~X ~A ~S ~R \"~F\" ~Z ~Q", "W", "R", "EX", "MSG",
                                  "x & calc.exe"),
              1);
    EXPECT_STREQ(out, "scan ~ ~5 EX MSG W R \"x___calc.exe\" .exe ");
    // Without a file name both ~F and ~Z give a dash, so the argument keeps its place on the
    // command line.
    ASSERT_EQ(expand_task_command(out, sizeof out, "~F ~Z", "", "", "", "", ""), 1);
    EXPECT_STREQ(out, "- -");
    ASSERT_EQ(expand_task_command(out, sizeof out, "~F", "", "", "", "", "\"a\" b|c>d;e`$(f).txt"), 1);
    EXPECT_STREQ(out, "_a__b_c_d_e___f_.txt");
    // A name that would reach the program as an option does not begin with "-";
    // the lone "-" of a part without a name stays.
    const char* const kOptionLike[][2] = {{"-rf.exe", "_rf.exe"}, {"--help", "_-help"}, {"-", "-"}, {"a-b", "a-b"}};
    for (const auto& name : kOptionLike) {
        ASSERT_EQ(expand_task_command(out, sizeof out, "scan ~F", "", "", "", "", name[0]), 1);
        EXPECT_EQ(std::string(out), std::string("scan ") + name[1]) << name[0];
    }
    // A result that does not fit in 8 bytes fails and leaves an empty string, not a cut-off
    // command.
    EXPECT_EQ(expand_task_command(out, 8, "~A", "", "", "", "a much longer path", ""), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(PolicyRunner, ExitCodesDecide) {
    add(task_of("pass", TASK_PREFILTER, TASK_BY_EXIT_CODE, probe + " exit 0"));
    EXPECT_EQ(run(kPlain, 1), 1);
    // The list now holds both tasks: the first passes, and the second stops the message with exit
    // code 3.
    add(task_of("fail", TASK_PREFILTER, TASK_BY_EXIT_CODE, probe + " exit 3"));
    EXPECT_EQ(run(kPlain, 1), -1);
    EXPECT_EQ(run(kPlain, 0), 1);  // no postfilter task
    // The flag skips the tasks; otherwise the failing one would give -1 again.
    EXPECT_EQ(run(kPlain, 1, JF_POLICIES_DONE), 1);
}

TEST_F(PolicyRunner, SentinelTasks) {
    add(task_of("clean", 0, TASK_BY_SENTINEL_FILE, probe + " sentinel ~S"));
    EXPECT_EQ(run(kPlain, 0), 1);
    // The probe deletes the work file ~S in both tasks; this one also writes the report ~R, and
    // that difference turns 1 into -1.
    add(task_of("dirty", 0, TASK_BY_SENTINEL_FILE, probe + " sentinel ~S ~R"));
    EXPECT_EQ(run(kPlain, 0), -1);
}

TEST_F(PolicyRunner, PartTasksSeeOnlyMimePartsAndHarmlessNames) {
    std::string seen = dir.file("ARGS.TXT");
    add(task_of("parts", TASK_PER_MIME_PART, TASK_BY_EXIT_CODE, probe + " args " + seen + " \"~F\" ~X"));
    // A message without MIME parts passes without the probe being started, as the missing argument
    // file shows.
    EXPECT_EQ(run(kPlain, 0), 1);
    EXPECT_FALSE(testsupport::file_exists(seen));
    EXPECT_EQ(run(kMime, 0), 1);
    std::string args = read_file(seen);
    EXPECT_NE(args.find("\"x___calc.exe\""), std::string::npos) << args;
    EXPECT_EQ(args.find("calc.exe\" &"), std::string::npos);
    EXPECT_EQ(args.find(" & "), std::string::npos) << args;
    // The text part and the binary part: two runs.
    EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 2) << args;
}

TEST_F(PolicyRunner, LocalOnlyTasksSkipOtherJobs) {
    std::string seen = dir.file("LOCAL.TXT");
    add(task_of("local", TASK_LOCAL_ONLY | TASK_PREFILTER, TASK_BY_EXIT_CODE, probe + " args " + seen));
    EXPECT_EQ(run(kPlain, 1), 1);
    EXPECT_FALSE(testsupport::file_exists(seen));
    EXPECT_EQ(run(kPlain, 1, JF_LOCAL), 1);
    EXPECT_TRUE(testsupport::file_exists(seen));
}

// Returns the full text of each *.QDF file in dir that contains part. FindFirstFileA already
// delivers the first entry, hence the do loop; when no file matches the pattern the result is
// empty.
std::vector<std::string> queued_with(const std::string& dir, const std::string& part) {
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE h = FindFirstFileA((dir + "\\*.QDF").c_str(), &entry);
    if (h == INVALID_HANDLE_VALUE) return found;
    do {
        std::string text = read_file(dir + "\\" + entry.cFileName);
        if (text.find(part) != std::string::npos) found.push_back(text);
    } while (FindNextFileA(h, &entry));
    FindClose(h);
    return found;
}

// Forward and return send the expanded template with the message attached;
// without a template nothing is sent, and the job ends all the same.
TEST_F(PolicyRunner, ExceptionNotices) {
    // ~P0 becomes the task name, ~P2 the sender and ~P3 the part, while ~R brings in the text of
    // the report.
    write_file(dir.file("POLICY1.TOL"), "; a comment line\r\nTask ~P0 stopped mail from ~P2 (part ~P3).\r\n~R");
    add(task_of("scanner", 0, TASK_BY_SENTINEL_FILE, probe + " sentinel ~S ~R", TASK_FORWARD, "admin@local.test"));
    EXPECT_EQ(run(kPlain, 0), -1);
    // run() creates a job of its own as well, so the notice is picked out by its wording.
    std::vector<std::string> notices = queued_with(dir.path(), "Policy Exception Notification");
    ASSERT_EQ(notices.size(), 1u);
    const std::string& notice = notices[0];
    EXPECT_NE(notice.find("admin@local.test"), std::string::npos) << notice;
    EXPECT_NE(notice.find("Task scanner stopped mail from ann@far.example (part unknown)."), std::string::npos) << notice;
    EXPECT_NE(notice.find("found something"), std::string::npos) << notice;
    EXPECT_NE(notice.find("Content-type: Message/RFC822"), std::string::npos) << notice;
    EXPECT_NE(notice.find("plain body"), std::string::npos) << notice;
    // Without this the scanner task would still be in the list for the next run.
    dlist_clear(&tasks);
    add(task_of("returner", 0, TASK_BY_EXIT_CODE, probe + " exit 1", TASK_RETURN));
    EXPECT_EQ(run(kPlain, 0), -1);  // no POLICY2.TOL: nothing sent
    EXPECT_TRUE(queued_with(dir.path(), "Non-delivery notification").empty());
}

// The copy is kept whenever the directory exists, template or not.
TEST_F(PolicyRunner, SaveKeepsTheMessageAndTheReport) {
    std::string held = dir.file("HELD");
    CreateDirectoryA(held.c_str(), nullptr);
    // The parameter holds the directory, then a comma and an address.
    add(task_of("save", 0, TASK_BY_SENTINEL_FILE, probe + " sentinel ~S ~R", TASK_SAVE, held + ", admin@local.test"));
    EXPECT_EQ(run(kPlain, 0), -1);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((held + "\\*.DIA").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FindClose(h);
    std::string dia = found.cFileName;
    EXPECT_EQ(read_file(held + "\\" + dia), "found something\r\n");
    // Cutting the four characters of .DIA gives the name of the message copy stored beside the
    // report.
    EXPECT_EQ(read_file(held + "\\" + dia.substr(0, dia.size() - 4)), kPlain);
}

TEST_F(PolicyRunner, TaskThatNeverEndsIsEndedWithItsChildren) {
    std::string ids = dir.file("IDS.TXT");
    policy_task task = task_of("forever", 0, TASK_BY_EXIT_CODE, probe + " tree " + ids);
    job_info info{};
    char message[MAX_PATH];
    std::snprintf(message, sizeof message, "%s", dir.file("M.TXT").c_str());
    write_file(message, kPlain);
    DWORD start = GetTickCount();
    // The limit is 10000 ms, and a task ended by it yields 0.
    EXPECT_EQ(run_policy_task(&task, message, message, nullptr, &info, "unknown", 10000), 0);
    // GetTickCount advances in steps of some 10 to 16 ms, so 100 ms are allowed for that; the
    // unsigned difference survives a wrap of the counter.
    EXPECT_GE(GetTickCount() - start, 9900u);
    unsigned long parent = 0, child = 0;
    // The probe writes the ids only after starting its child, so a complete file means that both
    // processes were started.
    ASSERT_TRUE(policytest::tree_ids(ids, &parent, &child));
    EXPECT_TRUE(policytest::process_gone(parent));
    // Ending a Windows process does not by itself end its children, so the child needs its own
    // check.
    EXPECT_TRUE(policytest::process_gone(child));
}

}  // namespace
