#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <string>

#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/startup/service_mode.h"
#include "mailcore/engine/submission/submission_files.h"
#include "tests/engine/routing/core_fixture.h"

using namespace coretest;
using testsupport::file_exists;

namespace {

const char* kMessage = "From: ann@far.test\r\nSubject: s\r\n\r\nbody\r\n";

// Shared between the test and the worker threads: deliveries now running, the highest number seen
// at once, and a gate that keeps slow_deliver waiting while it is true.
std::atomic<int> inside{0}, most_inside{0};
std::atomic<bool> hold{false};

int slow_deliver(job_record* job, const char* target, const char* host, char* error_out,
                 const char* a, const char* e, void* c) {
    int now = ++inside;
    int before = most_inside;
    // Raises the maximum without a lock. A failed exchange reloads "before" with the current
    // maximum, so the loop ends once this thread has stored its count or another has stored one at
    // least as high.
    while (now > before && !most_inside.compare_exchange_weak(before, now)) {}
    while (hold) Sleep(10);
    int result = standin_deliver(job, target, host, error_out, a, e, c);
    --inside;
    return result;
}

// Gives poll_queue the signature CreateThread wants, so a test can watch a poll while it is still
// running.
DWORD WINAPI poll_once(void*) {
    poll_queue();
    return 0;
}

class Poll : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        settings.twopasses = 0;
        configure();
    }
};

TEST_F(Poll, SubmissionIsDeliveredAndFinishedJobDeleted) {
    testsupport::write_file(queue_dir() + "\\S.101",
                            std::string("$$ ann@far.test\r\nbob@local.test\r\n\r\n") + kMessage);
    poll_queue();
    EXPECT_FALSE(file_exists(queue_dir() + "\\S.101"));
    ASSERT_EQ(mailbox("bob").size(), 1u);
    EXPECT_EQ(mailbox("bob")[0], kMessage);
    EXPECT_TRUE(jobs_of(QUEUE_CORE).empty());
    EXPECT_EQ(core_counter_value(CTR_PROCESSED), 1);
    EXPECT_NE(log_text().find("I "), std::string::npos);
    // A second poll must find nothing left to deliver, or bob would get the message twice.
    poll_queue();
    EXPECT_EQ(mailbox("bob").size(), 1u);
}

// Seven due jobs compete for five workers, and an eighth dated an hour ahead must stay in the
// queue.
TEST_F(Poll, AtMostFiveWorkersAndOnlyDueJobs) {
    routing_hooks hooks = standin_hooks();
    hooks.deliver_local_or_group = slow_deliver;
    set_routing_hooks(hooks);
    for (int i = 0; i < 7; ++i) make_job("ann@far.test", {"bob@local.test"}, kMessage);
    packed_date later;
    get_packed_date(&later);
    add_seconds_to_packed_date(&later, 3600);
    job_record* future = create_job(QUEUE_CORE, "ann@far.test", &later, 0);
    add_job_recipient(future, "cy@local.test");
    append_job_data_line(future, kMessage);
    close_job(future);
    // The gate closes before the poll starts, so that the first delivery is sure to be caught in
    // it.
    hold = true;
    inside = 0;
    most_inside = 0;
    HANDLE poller = CreateThread(nullptr, 0, poll_once, nullptr, 0, nullptr);
    // One worker delivers (jobs pass the recipient stage one at a time), the
    // other four wait for it; the sixth and seventh job wait for a worker.
    int most_workers = 0;
    // Samples for about a second and keeps the highest count, since the workers do not all start
    // at the same moment.
    for (int i = 0; i < 100; ++i) {
        most_workers = std::max(most_workers, running_job_workers());
        Sleep(10);
    }
    // These checks must not end the test early: until the gate opens, a worker sits in
    // slow_deliver and the poll cannot finish.
    EXPECT_EQ(most_workers, 5);
    EXPECT_EQ(running_job_workers(), 5);
    EXPECT_EQ(inside.load(), 1);
    hold = false;
    WaitForSingleObject(poller, 30000);
    CloseHandle(poller);
    EXPECT_EQ(most_inside.load(), 1);
    EXPECT_EQ(mailbox("bob").size(), 7u);
    EXPECT_TRUE(mailbox("cy").empty());
    EXPECT_EQ(jobs_of(QUEUE_CORE).size(), 1u);
    EXPECT_EQ(running_job_workers(), 0);
}

// A global, because the hooks are lambdas without captures and cannot reach a test's locals. The
// job pointers may be stale once the poll has removed the job, so only the flag is read.
std::vector<std::pair<job_record*, int>> failure_notices;

TEST_F(Poll, FailedRecipientsAreNotifiedBeforeTheJobGoes) {
    core_poll_hooks hooks{};
    hooks.send_failure_notices = [](job_record* job, int all) {
        failure_notices.push_back({job, all});
        // Returning 1 reports that the sender was told, which lets the poll delete the job; the 0
        // further down has it kept aside.
        return 1;
    };
    set_core_poll_hooks(hooks);
    failure_notices.clear();
    make_job("ann@far.test", {"bob@local.test", "unknown@local.test"}, kMessage);
    poll_queue();
    ASSERT_EQ(failure_notices.size(), 1u);
    EXPECT_EQ(failure_notices[0].second, 0);  // complete, with a failed recipient
    EXPECT_TRUE(jobs_of(QUEUE_CORE).empty());
    EXPECT_EQ(mailbox("bob").size(), 1u);

    // A sender who could not be told: the job is kept aside, not deleted.
    hooks.send_failure_notices = [](job_record* job, int all) {
        failure_notices.push_back({job, all});
        return 0;
    };
    set_core_poll_hooks(hooks);
    make_job("ann@far.test", {"unknown@local.test"}, kMessage);
    poll_queue();
    // The list was not cleared in between, so the second job's notice makes two.
    ASSERT_EQ(failure_notices.size(), 2u);
    EXPECT_TRUE(jobs_of(QUEUE_CORE).empty());
    WIN32_FIND_DATAA found;
    HANDLE kept = FindFirstFileA((queue_dir() + "\\*.QCK").c_str(), &found);
    EXPECT_NE(kept, INVALID_HANDLE_VALUE);
    if (kept != INVALID_HANDLE_VALUE) FindClose(kept);
}

TEST_F(Poll, PauseStopsPollsAndForcePollStartsOne) {
    // An hour between polls keeps the timer out of the test, so any pickup after the first poll
    // comes from a command.
    settings.poll = 3600;
    configure();
    ASSERT_EQ(start_core_threads(), 1);
    Sleep(1500);  // the first poll runs at once
    core_command_handler(1024, 1, nullptr);
    EXPECT_TRUE(core_is_paused());
    // A first poll that a loaded machine started late may still be under way
    // when the pause comes; it finishes its pass before the file appears.
    Sleep(1000);
    std::string path = queue_dir() + "\\P.101";
    testsupport::write_file(path, std::string("$$ ann@far.test\r\nbob@local.test\r\n\r\n") + kMessage);
    core_command_handler(1025, 0, nullptr);
    // Long enough for a wrongly accepted command to show: the file must still be there while the
    // core is paused.
    Sleep(2500);
    EXPECT_TRUE(file_exists(path));
    core_command_handler(1026, 0x80, nullptr);
    EXPECT_FALSE(core_is_paused());
    // The same command that did nothing during the pause now gets the file picked up. The loop
    // below allows about 5 seconds for the delivery.
    core_command_handler(1025, 0, nullptr);
    for (int i = 0; i < 50 && mailbox("bob").empty(); ++i) Sleep(100);
    // Stopping the threads first lets a poll in progress finish, so the checks on the file and the
    // output see its final state.
    EXPECT_EQ(stop_core_threads(10000), 1);
    EXPECT_FALSE(file_exists(path));
    EXPECT_EQ(mailbox("bob").size(), 1u);
    EXPECT_NE(output.find("Tolvane MTS Core processing thread running."), std::string::npos);
    EXPECT_NE(output.find("Core process paused by user."), std::string::npos);
    EXPECT_NE(output.find("Forcing poll..."), std::string::npos);
}

// The delay stretches each delivery so that the jobs overlap; without it they might run one after
// another and never get the chance to mix their lines.
int paced_deliver(job_record* job, const char* target, const char* host, char* error_out, const char* a,
                  const char* e, void* c) {
    Sleep(100);
    return standin_deliver(job, target, host, error_out, a, e, c);
}

// Workers route jobs side by side; each job's console lines still come out
// as one block.
TEST_F(Poll, EachJobsLinesComeOutTogether) {
    routing_hooks hooks = standin_hooks();
    hooks.deliver_local_or_group = paced_deliver;
    set_routing_hooks(hooks);
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        job_record* job = make_job("ann@far.test", {"bob@local.test", "cy@local.test"}, kMessage);
        // Copied before the poll, which deletes finished jobs along with their records.
        ids.push_back(std::string(job->control_name, 8));
    }
    output.clear();
    poll_queue();
    for (const std::string& id : ids) {
        size_t start = output.find("Job " + id);
        ASSERT_NE(start, std::string::npos) << output;
        size_t end = output.find("cy@local.test", start);
        ASSERT_NE(end, std::string::npos) << output;
        // The search starts one character into this job's own "Job ", so any hit belongs to
        // another job whose line came before this job's last recipient.
        EXPECT_EQ(output.substr(start + 1, end - start).find("Job "), std::string::npos) << output;
    }
}

TEST_F(Poll, ServicePauseAndContinueReachTheCore) {
    service_control_handler(SERVICE_CONTROL_PAUSE);
    EXPECT_TRUE(core_is_paused());
    service_control_handler(SERVICE_CONTROL_CONTINUE);
    EXPECT_FALSE(core_is_paused());
}

TEST_F(Poll, FailedJobsAreKeptAsideWhileNoNoticeCanBeSent) {
    set_core_poll_hooks(core_poll_hooks{});
    make_job("ann@far.test", {"bob@local.test", "unknown@local.test"}, kMessage);
    poll_queue();
    EXPECT_EQ(mailbox("bob").size(), 1u);
    EXPECT_TRUE(jobs_of(QUEUE_CORE).empty());
    WIN32_FIND_DATAA found;
    HANDLE kept = FindFirstFileA((queue_dir() + "\\*.QCK").c_str(), &found);
    // Has to stop the test on failure, because the lines below use the file name found here.
    ASSERT_NE(kept, INVALID_HANDLE_VALUE);
    FindClose(kept);
    // The control file and the data file share the first eight characters of their names, and both
    // must survive.
    std::string data = std::string(found.cFileName).substr(0, 8) + ".QDF";
    EXPECT_TRUE(file_exists(queue_dir() + "\\" + data));
    EXPECT_NE(log_text().find("kept aside as " + std::string(found.cFileName)), std::string::npos) << log_text();
    // A later start neither loads nor deletes it.
    EXPECT_EQ(queue_startup(), 0);
    EXPECT_TRUE(file_exists(queue_dir() + "\\" + found.cFileName));
    EXPECT_TRUE(file_exists(queue_dir() + "\\" + data));
}

int maintenance_runs = 0;
int shutdowns = 0;

TEST_F(Poll, DailyMaintenanceAndDailyExit) {
    core_poll_hooks hooks{};
    hooks.daily_maintenance = [] { ++maintenance_runs; };
    hooks.request_scheduled_shutdown = [] { ++shutdowns; };
    set_core_poll_hooks(hooks);
    settings.daily_exit = 1;
    settings.maint_hour = 2;
    configure();
    // Builds a local time, as the maintenance hour is a local one. tm_mon counts from 0, so 2 is
    // March, and a tm_isdst of -1 leaves daylight saving for mktime to work out.
    auto at = [](int day, int hour, int minute) {
        struct tm t{};
        t.tm_year = 126; t.tm_mon = 2; t.tm_mday = day; t.tm_hour = hour; t.tm_min = minute;
        t.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&t));
    };
    int64_t started = at(10, 2, 30);
    EXPECT_EQ(daily_maintenance_due(at(10, 2, 30), started), 1);  // first poll: no exit
    EXPECT_EQ(shutdowns, 0);
    EXPECT_EQ(daily_maintenance_due(at(10, 2, 45), started), 0);  // once a day
    EXPECT_EQ(daily_maintenance_due(at(11, 1, 59), started), 0);
    // The next day's run comes due at 2:00 exactly, not at 1:59. It is also the first one that
    // asks for the exit, so two maintenance runs go with a single shutdown.
    EXPECT_EQ(daily_maintenance_due(at(11, 2, 0), started), 1);
    EXPECT_EQ(maintenance_runs, 2);
    EXPECT_EQ(shutdowns, 1);
}

TEST_F(Poll, DailyMaintenanceSurvivesClocksNoCalendarHolds) {
    settings.maint_hour = 2;
    configure();
    struct tm t{};
    t.tm_year = 140; t.tm_mon = 0; t.tm_mday = 20; t.tm_hour = 2; t.tm_min = 5;  // 2040, past 32-bit time
    t.tm_isdst = -1;
    int64_t after_2038 = static_cast<int64_t>(std::mktime(&t));
    // Makes sure the time really lies beyond 32 bits; otherwise the check below would prove
    // nothing.
    ASSERT_GT(after_2038, int64_t{INT32_MAX});
    EXPECT_EQ(daily_maintenance_due(after_2038, after_2038), 1);
    // Past what the C library converts, and before 1970: nothing is due, nothing crashes.
    EXPECT_EQ(daily_maintenance_due(int64_t{1} << 40, after_2038), 0);
    EXPECT_EQ(daily_maintenance_due(-5, after_2038), 0);
}

}  // namespace
