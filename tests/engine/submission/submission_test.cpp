#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/submission/submission_files.h"
#include "tests/engine/routing/core_fixture.h"

using namespace coretest;
using testsupport::file_exists;
using testsupport::write_file;

namespace {

const char* kBody = "From: Ann <ann@local.test>\r\nSubject: hello\r\n\r\nline one\r\n";

class Submissions : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        init_submission_list(&seen);
    }
    void TearDown() override {
        dlist_clear(&seen);
        CoreTest::TearDown();
    }
    std::string drop(const std::string& name, const std::string& text) {
        std::string path = queue_dir() + "\\" + name;
        EXPECT_TRUE(write_file(path, text));
        return path;
    }
    list_header seen{};
};

TEST_F(Submissions, FileBecomesOneLocalJob) {
    std::string path = drop("A.101", std::string("$$ ann@local.test\r\nT bob@local.test\r\nC cy@far.test\r\n\r\n") + kBody);
    EXPECT_EQ(process_submission_dir(queue_dir().c_str()), 1);
    EXPECT_FALSE(file_exists(path));
    auto jobs = jobs_of(QUEUE_CORE);
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(open_job(jobs[0]), 1);
    job_info info{};
    get_job_info(jobs[0], &info);
    EXPECT_STREQ(info.sender, "ann@local.test");
    EXPECT_TRUE(get_job_flags(jobs[0]) & JF_LOCAL);
    auto rcpts = recipients_of(jobs[0]);
    ASSERT_EQ(rcpts.size(), 2u);
    EXPECT_EQ(rcpts[0].first, "bob@local.test");
    EXPECT_EQ(rcpts[1].first, "cy@far.test");
    EXPECT_EQ(data_of(jobs[0]), kBody);
    close_job(jobs[0]);
    // Nothing of the take-over is left behind.
    EXPECT_EQ(recover_submissions(queue_dir().c_str()), 0);
}

TEST_F(Submissions, SenderComesFromTheFromLineOrTheFileStays) {
    struct Case { const char* text; const char* sender; };
    const Case cases[] = {
        {"$$\r\nbob@local.test\r\n\r\nSubject: x\r\nfrom:   Ann <ann@local.test>\r\n\r\nb\r\n", "Ann <ann@local.test>"},
        {"$$\r\nbob@local.test\r\n\r\nSubject: no from\r\n\r\nb\r\n", nullptr},
        {"HELO\r\nbob@local.test\r\n\r\nFrom: a@b\r\n\r\nb\r\n", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = drop("B.101", c.text);
        job_record* job = submission_to_job(path.c_str());
        if (c.sender) {
            ASSERT_NE(job, nullptr);
            job_info info{};
            get_job_info(job, &info);
            EXPECT_STREQ(info.sender, c.sender);
            requeue_job(job, 1);
        } else {
            EXPECT_EQ(job, nullptr);
            EXPECT_EQ(process_submission_dir(queue_dir().c_str()), 0);
            EXPECT_TRUE(file_exists(path));
        }
        DeleteFileA(path.c_str());
    }
    EXPECT_TRUE(jobs_of(QUEUE_CORE).empty());
}

TEST_F(Submissions, TwoPassesWaitForAFileToStopGrowing) {
    std::string text = std::string("$$ ann@local.test\r\nbob@local.test\r\n\r\n") + kBody;
    std::string a = drop("A.101", text);
    drop("EMPTY.101", "");
    EXPECT_EQ(process_submissions(queue_dir().c_str(), &seen), 0);  // first sight
    std::string b = drop("B.101", text.substr(0, 20));
    EXPECT_EQ(process_submissions(queue_dir().c_str(), &seen), 1);  // A
    EXPECT_FALSE(file_exists(a));
    write_file(b, text);                                            // B grew
    EXPECT_EQ(process_submissions(queue_dir().c_str(), &seen), 0);
    EXPECT_EQ(process_submissions(queue_dir().c_str(), &seen), 1);  // B
    EXPECT_EQ(process_submissions(queue_dir().c_str(), &seen), 0);
    EXPECT_TRUE(file_exists(queue_dir() + "\\EMPTY.101"));
    EXPECT_EQ(jobs_of(QUEUE_CORE).size(), 2u);
}

// A file its writer still holds cannot be moved aside: it gives no job now
// and exactly one once it is free.
TEST_F(Submissions, HeldFileIsTakenOnceWhenFree) {
    std::string path = drop("H.101", std::string("$$ ann@local.test\r\nbob@local.test\r\n\r\n") + kBody);
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(process_submission_dir(queue_dir().c_str()), 0);
    EXPECT_EQ(process_submission_dir(queue_dir().c_str()), 0);
    EXPECT_TRUE(jobs_of(QUEUE_CORE).empty());
    CloseHandle(held);
    EXPECT_EQ(process_submission_dir(queue_dir().c_str()), 1);
    EXPECT_EQ(process_submission_dir(queue_dir().c_str()), 0);
    EXPECT_EQ(jobs_of(QUEUE_CORE).size(), 1u);
}

// What a core stopped in the middle of a take-over leaves: a moved-aside
// file whose job was still being made is a submission again; one whose job
// was committed goes, whether the job is still queued or has finished.
TEST_F(Submissions, RecoveryAfterAStopMidway) {
    job_record* job = make_job("ann@local.test", {"bob@local.test"}, kBody);
    char stem[9];
    std::snprintf(stem, sizeof stem, "%.8s", job->control_name);
    std::string committed = drop(std::string(stem) + ".QSB", "$$ a@b\r\nbob\r\n\r\nx\r\n");
    job_record* unfinished = create_job(QUEUE_CORE, "a@b", nullptr, JF_LOCAL);
    ASSERT_NE(unfinished, nullptr);
    std::snprintf(stem, sizeof stem, "%.8s", unfinished->control_name);
    std::string half = drop(std::string(stem) + ".QSB", "$$ a@b\r\nbob\r\n\r\nx\r\n");
    std::string finished = drop("MG00FFFF.QSB", "$$ a@b\r\nbob\r\n\r\nx\r\n");
    queue_shutdown();  // the stop: the unfinished job stays half made
    // "*.QSB" also matches this through its short name MG0000~1.QSB; it is
    // not the core's and stays as it is.
    std::string kept = drop("MG000001.QSBAK", "an administrator's copy");
    EXPECT_EQ(recover_submissions(queue_dir().c_str()), 1);
    EXPECT_TRUE(file_exists(kept));
    EXPECT_FALSE(file_exists(queue_dir() + "\\MG000001.101"));
    EXPECT_FALSE(file_exists(committed));
    EXPECT_FALSE(file_exists(half));
    EXPECT_TRUE(file_exists(queue_dir() + "\\" + stem + ".101"));
    EXPECT_FALSE(file_exists(finished));
    EXPECT_FALSE(file_exists(queue_dir() + "\\MG00FFFF.101"));
    EXPECT_EQ(queue_startup(), 1);
    EXPECT_EQ(process_submission_dir(queue_dir().c_str()), 1);
    EXPECT_EQ(jobs_of(QUEUE_CORE).size(), 2u);
}

// Length-based reading: a NUL byte in the message is kept; a file whose
// recipient block never ends, or whose recipient line is too long or holds a
// NUL byte, is refused and kept as "<name>.BAD".
TEST_F(Submissions, MessageBytesAreKeptAndBrokenFilesSetAside) {
    const char raw[] = "Subject: a\0b\r\n\r\nbody\0more\r\n";
    const std::string message(raw, sizeof raw - 1);
    drop("N.101", "$$ ann@local.test\r\nbob@local.test\r\n\r\n" + message);
    EXPECT_EQ(process_submission_dir(queue_dir().c_str()), 1);
    auto jobs = jobs_of(QUEUE_CORE);
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(open_job(jobs[0]), 1);
    EXPECT_EQ(data_of(jobs[0]), message);
    close_job(jobs[0]);

    struct Case { const char* name; std::string text; };
    const Case cases[] = {
        {"NOBLANK", "$$ ann@local.test\r\nbob@local.test\r\nFrom: ann@local.test\r\nSubject: s\r\n"},
        {"LONG", "$$ ann@local.test\r\n" + std::string(SUBMISSION_LINE_SIZE + 10, 'b') + "@local.test\r\n\r\nx\r\n"},
        {"NULRCPT", std::string("$$ ann@local.test\r\nbob@local.test\0@far.test\r\n\r\nx\r\n", 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = drop(std::string(c.name) + ".101", c.text);
        EXPECT_EQ(process_submission_dir(queue_dir().c_str()), 0);
        EXPECT_FALSE(file_exists(path));
        EXPECT_EQ(testsupport::read_file(queue_dir() + "\\" + c.name + ".BAD"), c.text);
    }
    EXPECT_EQ(jobs_of(QUEUE_CORE).size(), 1u);
}

}  // namespace
