// The robot thread's work at one wake-up: due notices and remailing
// requests of the NOTIFY directory, and the periodic statistics file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/store/robot/robot_thread.h"
#include "mailcore/store/robot/robot_time.h"
#include "tests/store/robot/robot_fixture.h"

namespace {

// Drives the robot's periodic work with a fixed time passed in as a number, so no result depends
// on the clock. Files in the notify directory carry their due time in their name, and each pass is
// judged by its count, by the files left behind and by the jobs found in the queue. The statistics
// test instead carries one schedule through several wake-ups, each building on the state the last
// one left.
constexpr int64_t kNow = 1800000000;

// The stem is the time in upper-case hex without padding: kNow with .mrn gives 6B49D200.mrn.
std::string hex_name(int64_t seconds, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "%llX%s", static_cast<unsigned long long>(seconds), extension);
    return name;
}

class RobotThread : public robottest::RobotSystem {
protected:
    void SetUp() override {
        RobotSystem::SetUp();
        notify = dir.file("NOTIFY");
        CreateDirectoryA(notify.c_str(), nullptr);
    }
    std::string notify;
    std::string in_notify(const std::string& name) { return notify + "\\" + name; }
};

TEST_F(RobotThread, OnlyDueFilesAreCarriedOutAndOthersWait) {
    // The limits are tested to the second: a file named for exactly kNow is due, one for kNow + 1
    // is not. The lower-case extension shows that its case does not matter.
    const std::string past = hex_name(kNow - 60, ".MRN"), now = hex_name(kNow, ".mrn"),
                      future = hex_name(kNow + 60, ".MRN"), remail_future = hex_name(kNow + 1, ".MSM");
    for (const std::string& name : {past, now, future})
        testsupport::write_file(in_notify(name), "ann\nlunch is ready\nbob\nso is tea\n");
    testsupport::write_file(in_notify(remail_future), "To: x@far.example\r\n\r\nlater\r\n");
    // N is no hex digit, so this name holds no time and the file must stay.
    testsupport::write_file(in_notify("NOTHEX.MRN"), "ann\nnever\n");
    testsupport::write_file(in_notify(hex_name(kNow - 5, ".TXT")), "other");
    // Only past and now count; the .TXT file has a due time but not an extension that is acted on.
    EXPECT_EQ(process_notify_directory(notify.c_str(), kNow), 2);
    EXPECT_FALSE(testsupport::file_exists(in_notify(past)));
    EXPECT_FALSE(testsupport::file_exists(in_notify(now)));
    EXPECT_TRUE(testsupport::file_exists(in_notify(future)));
    EXPECT_TRUE(testsupport::file_exists(in_notify(remail_future)));
    EXPECT_TRUE(testsupport::file_exists(in_notify("NOTHEX.MRN")));
    // Notices are carried out without queueing mail, and the waiting remail file has not queued
    // any early.
    EXPECT_TRUE(queued_messages().empty());
}

TEST_F(RobotThread, RemailGoesFromTheRecordedRequesterToEveryToAndCcAddress) {
    // X-Real-Sender takes precedence over From, and with neither the sender is empty. The comma
    // inside the quoted name must not split the address, and the To: line in the body adds no
    // recipient.
    struct {
        const char* file;
        const char* sender;
        std::vector<std::string> recipients;
    } cases[] = {
        {"X-Real-Sender: ann@lists.example\r\nReceived: from spooler by lists.example; now\r\n"
         "From: Boss <boss@elsewhere.example>\r\nTo: a@far.example, \"B, b\" <b@far.example>\r\n"
         "Cc: c@far.example\r\nSubject: later\r\n\r\nbody line\r\nTo: not@header.example\r\n",
         "ann@lists.example", {"a@far.example", "b@far.example", "c@far.example"}},
        {"From: Ann <ann@lists.example>\r\nTo: a@far.example\r\n\r\nbody\r\n", "ann@lists.example", {"a@far.example"}},
        {"To: a@far.example\r\n\r\nno sender\r\n", "", {"a@far.example"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string name = in_notify(hex_name(kNow - 1, ".MSM"));
        // Every case reuses the same name, which works because the pass removes the file once it
        // is carried out.
        testsupport::write_file(name, c.file);
        EXPECT_EQ(process_notify_directory(notify.c_str(), kNow), 1);
        EXPECT_FALSE(testsupport::file_exists(name));
        queue_scan* scan = nullptr;
        // Only the first job is taken, so the queue must hold nothing but this case's job.
        job_record* job = open_queue_scan(QUEUE_CORE, 0, &scan);
        end_queue_scan(scan);
        ASSERT_NE(job, nullptr);
        ASSERT_EQ(open_job(job), 1);
        job_info info{};
        get_job_info(job, &info);
        EXPECT_EQ(std::string(info.sender ? info.sender : ""), c.sender);
        std::vector<std::string> recipients;
        // Mode 1 goes back to the recipients; mode 2 below goes back to the message data.
        rewind_job(job, 1);
        while (char* r = next_job_recipient(job, 0, &info)) recipients.push_back(r);
        EXPECT_EQ(recipients, c.recipients);
        std::string data;
        char line[1024];
        rewind_job(job, 2);
        while (read_job_data_line(job, line, sizeof line)) data += line;
        // The message is queued unchanged, X-Real-Sender and Received lines included.
        EXPECT_EQ(data, c.file);
        // Otherwise the next case's scan could pick up this job again.
        delete_job(job);
    }
}

TEST_F(RobotThread, StatisticsFileIsWrittenOnceItsIntervalHasPassed) {
    core_config& config = current_core_config();
    std::string stats = dir.file("STATS");
    config.statflags = 1;
    // The copy comes from the tracked allocator because tracked_free releases it at the end.
    config.statfiles = tracked_strdup(stats.c_str(), 1);
    config.stf_hours = 1;
    robot_schedule schedule = robot_schedule_at(kNow);
    robot_wake(&schedule, kNow + 5);  // 3595 s since the last file
    EXPECT_FALSE(testsupport::file_exists(stats));
    // 3650 s have now passed, more than the 3600 s of stf_hours = 1. The test never creates the
    // STATS directory itself.
    robot_wake(&schedule, kNow + 60);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((stats + "\\*.MSR").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "no report file";
    FindClose(h);
    // Eight characters of stem plus the four of .MSR.
    EXPECT_EQ(std::string(found.cFileName).size(), 12u);
    EXPECT_EQ(schedule.last_report_file, kNow + 60);
    robot_wake(&schedule, kNow + 120);
    // Only 60 s have passed since the file just written, so the recorded time must not move.
    EXPECT_EQ(schedule.last_report_file, kNow + 60);
    tracked_free(config.statfiles);
    // The configuration is shared, so it must not keep the freed pointer.
    config.statfiles = nullptr;
    config.statflags = 0;
}

}  // namespace
