/*
 * Checks what a restart makes of the files found in the queue folder. The fixture has already
 * started the queue on an empty folder, so each test puts files in place or creates jobs and then
 * calls queue_startup again, whose result is the number of jobs loaded. The tests then look at the
 * loaded records, the files left on disk and the collected messages. Between them they cover sound
 * jobs, damaged ones, jobs cut off while being written, reserved names and new jobs made after a
 * reload.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "mailcore/engine/queue/job_files.h"
#include "tests/engine/queue/queue_fixture.h"

using namespace queuetest;
using testsupport::file_exists;
using testsupport::read_file;

namespace {

class QueueReload : public QueueTest {
protected:
    // Copies the prepared queue files into the scratch folder so that renames and deletions leave
    // the originals alone. A failed ASSERT here returns from this helper only, and the calling
    // test goes on to its own checks.
    void copy_fixture_queue() {
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA(data_path("queue\\*.*").c_str(), &entry);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        do {
            // The pattern also matches the entries for the folder itself and its parent, which
            // CopyFileA cannot copy.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            ASSERT_TRUE(CopyFileA(data_path(std::string("queue\\") + entry.cFileName).c_str(),
                                  path_of(entry.cFileName).c_str(), FALSE));
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }

    // Walks both lists with filter 0, which also returns jobs that are finished, failed or not yet
    // due. The map holds pointers to the queue's own records, so they must not be used after
    // another startup or shutdown.
    std::map<std::string, job_record*> loaded_jobs() {
        std::map<std::string, job_record*> jobs;
        queue_scan* scan = nullptr;
        for (job_record* j = open_queue_scan(QUEUE_BOTH, 0, &scan); j; j = next_queue_job(scan)) {
            jobs[j->control_name] = j;
        }
        end_queue_scan(scan);
        return jobs;
    }
};

TEST_F(QueueReload, RestoresBothListsAndSetsDamagedJobsAside) {
    copy_fixture_queue();
    EXPECT_EQ(queue_startup(), 4);
    auto jobs = loaded_jobs();
    ASSERT_EQ(jobs.size(), 4u);

    struct expected_job {
        const char* name;
        int type, state, retries, recipients, completed;
        const char* next_attempt;
    };
    const expected_job expected[] = {
        {"MG000010.QCF", QUEUE_CORE, JOB_READY, 2, 2, 0, "260301090000"},
        {"MG000011.QCF", QUEUE_CORE, JOB_COMPLETE, 0, 1, 1, "800101000000"},
        {"MG000012.QCF", QUEUE_CORE, JOB_FAILED, 17, 1, 0, "260301090000"},
        {"MO000020.QCF", QUEUE_OUTGOING, JOB_READY, 1, 1, 0, "790101000000"},
    };
    for (const expected_job& e : expected) {
        ASSERT_TRUE(jobs.count(e.name)) << e.name;
        job_record* job = jobs[e.name];
        // Starting from -1 shows that get_job_status filled in both values even though it returns
        // 0.
        int32_t type = -1, state = -1;
        EXPECT_EQ(get_job_status(job, &type, &state), 0) << "closed and unclaimed: " << e.name;
        EXPECT_EQ(type, e.type) << e.name;
        EXPECT_EQ(state, e.state) << e.name;
        EXPECT_EQ(job->retries, e.retries) << e.name;
        EXPECT_EQ(job->recipients, e.recipients) << e.name;
        EXPECT_EQ(job->completed, e.completed) << e.name;
        EXPECT_EQ(date_text(job->next_attempt), e.next_attempt) << e.name;
    }
    // The year byte is checked as well because the text alone cannot tell 1979 from 2079.
    EXPECT_EQ(jobs["MG000011.QCF"]->next_attempt.year, 80) << "80 is 1980";
    EXPECT_EQ(jobs["MO000020.QCF"]->next_attempt.year, 179) << "79 is 2079";
    EXPECT_EQ(jobs["MO000020.QCF"]->submitted.year, 179);

    // Due: only the ready core job whose date has passed.
    std::vector<std::string> due;
    // Test time is 14 March 2026. MG000010 is ready and dated 1 March, so it is due; MG000012 has
    // the same date but has failed, MG000011 is complete, and MO000020 waits until 2079.
    queue_scan* scan = nullptr;
    for (job_record* j = open_queue_scan(QUEUE_BOTH, 1, &scan); j; j = next_queue_job(scan)) {
        due.push_back(j->control_name);
    }
    end_queue_scan(scan);
    EXPECT_EQ(due, std::vector<std::string>{"MG000010.QCF"});

    const std::map<std::string, std::string> damaged = {
        {"MG000013", "cut short"}, {"MG000014", "data file MG000014.QDF missing"},
        {"MG000015", "no valid status line"}, {"MG000017", "cut short (1 of 2 recipients)"},
        {"MG000018", "control file is empty"},
    };
    // Equal sizes, together with the search for each stem below, mean one message for each damaged
    // job and none for the others.
    ASSERT_EQ(messages.size(), damaged.size());
    for (const auto& [stem, reason] : damaged) {
        EXPECT_FALSE(file_exists(path_of(stem + ".QCF"))) << stem;
        EXPECT_TRUE(file_exists(path_of(stem + ".QCX"))) << stem << " kept, set aside";
        // MG000014 is the job whose data file is missing, so it has no message to compare.
        if (stem != "MG000014") {
            EXPECT_EQ(read_file(path_of(stem + ".QDF")), read_file(data_path("queue\\" + stem + ".QDF")))
                << stem << " message untouched";
        }
        // The reason is kept in a .QJD file beside the job as well as in the system message.
        EXPECT_NE(read_file(path_of(stem + ".QJD")).find(reason), std::string::npos) << stem;
        auto hit = std::find_if(messages.begin(), messages.end(), [&](const std::string& m) {
            return m.find(stem + ".QCF") != std::string::npos;
        });
        ASSERT_NE(hit, messages.end()) << stem;
        // A result of 0 from rfind with start position 0 means that the message begins with this
        // text. The numbers before the space are the source and level added by collect_message.
        EXPECT_EQ(hit->rfind("19900/10 Queue: damaged job ", 0), 0u) << *hit;
        EXPECT_NE(hit->find(reason), std::string::npos) << *hit;
    }

    // The job that was being written when the core stopped is gone entirely;
    // a message without any control file is left alone.
    EXPECT_FALSE(file_exists(path_of("MG000016.QCL")));
    EXPECT_FALSE(file_exists(path_of("MG000016.QDF")));
    EXPECT_TRUE(file_exists(path_of("MO000021.QDF")));

    // A second start finds the same jobs and reports nothing new.
    messages.clear();
    // The control files set aside now end in .QCX, so this start does not take them for jobs or
    // report them again.
    EXPECT_EQ(queue_startup(), 4);
    EXPECT_TRUE(messages.empty());
}

TEST_F(QueueReload, ALoadedJobOpensWithItsHeaderAndRecipients) {
    copy_fixture_queue();
    ASSERT_EQ(queue_startup(), 4);
    // The name is given in lower case on purpose: the lookup must ignore case, as Windows file
    // names do.
    job_record* job = find_job_by_name("mg000010.qcf");
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(open_job(job), 1);
    EXPECT_STREQ(job->sender, "sender@example.com");
    EXPECT_EQ(job->flags, JF_LOCAL);
    EXPECT_EQ(job->message_size, 26u);
    EXPECT_EQ(date_text(job->submitted), "260301080000");
    // Recipients come one at a time, and a null pointer ends the list.
    std::vector<std::string> recipients;
    while (char* r = next_job_recipient(job, 1, nullptr)) recipients.push_back(r);
    EXPECT_EQ(recipients, (std::vector<std::string>{"one@example.org", "two@example.org"}));
    ASSERT_EQ(close_job(job), 1);
    EXPECT_EQ(read_file(path_of("MG000010.QCF")), read_file(data_path("queue\\MG000010.QCF")))
        << "opening and closing an untouched job rewrites the same bytes";
}

TEST_F(QueueReload, AJobCutOffWhileBeingWrittenIsNeverLoaded) {
    job_record* done = create_job_basic(QUEUE_CORE, "a@x", nullptr);
    ASSERT_NE(done, nullptr);
    ASSERT_EQ(add_job_recipient(done, "r@x"), 1);
    ASSERT_EQ(append_job_data_line(done, "Subject: whole\r\n\r\nbody\r\n"), 1);
    ASSERT_EQ(close_job(done), 1);
    // The name and the stem below are copied as strings because the records should not be read
    // once the queue has been shut down.
    const std::string done_name = done->control_name;

    job_record* half = create_job_basic(QUEUE_CORE, "a@x", nullptr);
    ASSERT_NE(half, nullptr);
    const std::string stem = stem_of(half);
    ASSERT_EQ(add_job_recipient(half, "r@x"), 1);
    ASSERT_EQ(append_job_data_line(half, "Subject: half"), 1);
    // The second job is still open here, so its control file has not reached the finished state
    // that close_job gives the first one.
    queue_shutdown();  // the process ends here: handles closed, nothing settled

    EXPECT_EQ(queue_startup(), 1);
    EXPECT_NE(find_job_by_name(done_name.c_str()), nullptr);
    for (const char* ext : {".QCF", ".QCL", ".QDF"}) {
        EXPECT_FALSE(file_exists(path_of(stem + ext))) << ext;
    }
    // A job that was never completed is removed silently; it does not count as damaged.
    EXPECT_TRUE(messages.empty());
}

TEST_F(QueueReload, AReservedDataFileWithoutAJobIsRemovedAtStart) {
    // A stop between reserving a job's name (its empty data file) and
    // writing its control file.
    ASSERT_TRUE(testsupport::write_file(path_of("MG000030.QDF"), ""));
    // An empty data file whose job exists, or was set aside, stays.
    ASSERT_TRUE(testsupport::write_file(path_of("MG000031.QDF"), ""));
    ASSERT_TRUE(testsupport::write_file(path_of("MG000031.QCK"), "kept"));
    // The .QCK file keeps its data file in place but is not loaded as a job, so the count is 0.
    EXPECT_EQ(queue_startup(), 0);
    EXPECT_FALSE(file_exists(path_of("MG000030.QDF")));
    EXPECT_TRUE(file_exists(path_of("MG000031.QDF")));
    EXPECT_TRUE(file_exists(path_of("MG000031.QCK")));
}

TEST_F(QueueReload, JobsCreatedAfterAReloadAvoidTheLoadedNames) {
    copy_fixture_queue();
    ASSERT_EQ(queue_startup(), 4);
    for (int i = 0; i < 25; ++i) {
        job_record* job = create_job_basic(QUEUE_CORE, "a@x", nullptr);
        ASSERT_NE(job, nullptr);
        ASSERT_EQ(add_job_recipient(job, "r@x"), 1);
        ASSERT_EQ(close_job(job), 1);
    }
    // A new job given a loaded name would have overwritten that job's files, so unchanged bytes
    // show that the names were avoided.
    EXPECT_EQ(read_file(path_of("MG000010.QCF")), read_file(data_path("queue\\MG000010.QCF")));
    EXPECT_EQ(read_file(path_of("MG000011.QDF")), read_file(data_path("queue\\MG000011.QDF")));
}

}  // namespace
