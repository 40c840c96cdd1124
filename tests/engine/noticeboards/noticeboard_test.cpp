// Noticeboards found by the short names in their NB.ID files, messages
// stored there as .CNB files, loops discarded; and queued messages written
// out whole or in part for filters and modules.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/export/write_job_to_file.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/noticeboards/noticeboard.h"
#include "mailcore/engine/queue/job_files.h"
#include "tests/engine/queue/queue_fixture.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

using testsupport::file_names;

// Builds a small tree of boards below the queue fixture's folder and points the configuration at
// it. The folder names differ from the short names on purpose, so a lookup that went by folder
// would fail.
class Noticeboards : public queuetest::QueueTest {
protected:
    void SetUp() override {
        QueueTest::SetUp();
        reset_core_config();
        core_run_settings settings = default_core_run_settings();
        lstrcpynA(settings.myname, "test.example", sizeof settings.myname);
        // ErrorsAndLoops depends on this limit: its message carries four Received lines, one more
        // than allowed.
        settings.maxhops = 3;
        core_configure(settings, nullptr, 0, nullptr, 0);
        root = dir.file("boards");
        CreateDirectoryA(root.c_str(), nullptr);
        current_core_config().noticeboards = tracked_strdup(root.c_str(), 900);
        // Directory names mean nothing: only the NB.ID files name the levels.
        level(root + "\\A1", "SHORT NAME: Sales");
        // The name stands on the fourth line, after two kinds of comment and another key, in lower
        // case and with odd spacing; the reader has to get past all of these.
        level(root + "\\A2", "# a comment\n* another\nDESCRIPTION: the office\nshort name :  Office");
        // CreateDirectoryA makes just the last folder of a path, so a parent level must be made
        // before its children.
        level(root + "\\A2\\X", "SHORT NAME: kitchen");
        level(root + "\\A2\\Y", "SHORT NAME: news");
        level(root + "\\A2\\Y\\Z", "Short Name: today");
    }
    void TearDown() override {
        reset_core_config();
        core_configure(default_core_run_settings(), nullptr, 0, nullptr, 0);
        QueueTest::TearDown();
    }
    void level(const std::string& path, const std::string& id) {
        CreateDirectoryA(path.c_str(), nullptr);
        write_file(path + "\\NB.ID", id + "\n");
    }
    // Closed once to complete the message, then opened again for delivery. The job is returned
    // open, so the test has to close it.
    job_record* message(const std::string& text) {
        job_record* job = create_job(QUEUE_CORE, "ann@far.example", nullptr, 0);
        EXPECT_NE(job, nullptr);
        add_job_recipient(job, "x@test.example");
        append_job_data(job, text.data(), static_cast<int>(text.size()));
        close_job(job);
        open_job(job);
        return job;
    }
    std::string root;
};

TEST_F(Noticeboards, BoardNamesResolveLevelByLevel) {
    char path[MAX_PATH];
    // Each part is looked up below the folder of the part before it, ignoring case: office gives
    // A2, NEWS gives A2\Y and today gives A2\Y\Z.
    ASSERT_NE(resolve_noticeboard("office.NEWS.today", path), nullptr);
    EXPECT_EQ(std::string(path), root + "\\A2\\Y\\Z");
    ASSERT_NE(resolve_noticeboard("sales", path), nullptr);
    EXPECT_EQ(std::string(path), root + "\\A1");
    // In turn: a level left out, a lower board named without its parent, an unknown last part, an
    // empty part in the middle, an empty name, and a folder's name in place of a short name.
    for (const char* missing : {"office.today", "news", "office.news.tomorrow", "office..news", "", "A2"})
        EXPECT_EQ(resolve_noticeboard(missing, path), nullptr) << missing;
}

TEST_F(Noticeboards, MessageIsStoredWithoutItsReceiptRequest) {
    job_record* job = message("Received: from one\r\nReturn-Receipt-To: ann@far.example\r\n  continued\r\n"
                              "Subject: lunch\r\n\r\nBody\r\nReturn-Receipt-To: stays in the body\r\n");
    char error[256];
    EXPECT_EQ(deliver_to_noticeboard(job, "office.kitchen%NB", error), 1);
    close_job(job);
    std::vector<std::string> stored = file_names(root + "\\A2\\X\\N*.CNB");
    ASSERT_EQ(stored.size(), 1u);
    std::string text = read_file(root + "\\A2\\X\\" + stored[0]);
    // Position 0 means that the stored file begins with these two added lines; the date after them
    // varies and is not compared.
    EXPECT_EQ(text.find("Newsgroups: office.kitchen\r\nReceived: from spooler by test.example (Tolvane/32 v1.0); "), 0u)
        << text;
    // The request is dropped from the header together with its folded second line, while the same
    // words in the body stay: the filter must stop at the first blank line.
    EXPECT_NE(text.find("\r\nReceived: from one\r\nSubject: lunch\r\n\r\nBody\r\nReturn-Receipt-To: stays in the body\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("continued"), std::string::npos);
}

TEST_F(Noticeboards, ErrorsAndLoops) {
    job_record* job = message("Subject: x\r\n\r\nBody\r\n");
    char error[256];
    // An address needs the %NB ending to count as a noticeboard at all; with it, an unknown board
    // gives a different error text.
    EXPECT_EQ(deliver_to_noticeboard(job, "office.kitchen", error), -1);
    EXPECT_STREQ(error, "Illegal noticeboard address.");
    EXPECT_EQ(deliver_to_noticeboard(job, "nowhere%NB", error), -1);
    EXPECT_STREQ(error, "No such noticeboard 'nowhere'.");
    close_job(job);

    std::string hops;
    for (int i = 0; i < 4; ++i) hops += "Received: from hop" + std::to_string(i) + "\r\n";
    job = message(hops + "Subject: loop\r\n\r\nBody\r\n");
    // A loop returns 0, neither the 1 of a stored message nor the -1 of an error, so callers can
    // tell a discarded message from a failed delivery.
    EXPECT_EQ(deliver_to_noticeboard(job, "sales%NB", error), 0);
    close_job(job);
    EXPECT_TRUE(file_names(root + "\\A1\\*.CNB").empty());  // a loop leaves nothing behind
}

TEST_F(Noticeboards, JobsAreWrittenOutWholeOrInPart) {
    std::string body;
    for (int i = 1; i <= 60; ++i) body += "line " + std::to_string(i) + "\r\n";
    const std::string header = "From: ann@far.example\r\nSubject: s\r\n";
    const std::string long_line(10000, 'q');
    // The length 6 is given explicitly because the text starts with a null character and would
    // otherwise be taken as empty. With the 10000-character line before it, this shows that the
    // export neither stops at a null nor splits or cuts a long line.
    job_record* job = message(header + "\r\n" + long_line + std::string("\0nul\r\n", 6) + body);
    close_job(job);
    std::string whole_body = long_line + std::string("\0nul\r\n", 6) + body;
    auto first_lines = [&](int n) {
        std::string out;
        size_t at = 0;
        for (int i = 0; i < n; ++i) at = whole_body.find("\r\n", at) + 2;
        return whole_body.substr(0, at);
    };
    // The shortened form is limited to 50 lines. With the header written too, the blank line after
    // it takes one of them, which leaves 49 for the body.
    struct Case {
        int32_t flags;
        std::string expected;
    } cases[] = {
        {EXPORT_OPEN_JOB, header + "\r\n" + whole_body},
        {EXPORT_OPEN_JOB | EXPORT_HEADER_ONLY, header},
        {EXPORT_OPEN_JOB | EXPORT_BODY_ONLY, whole_body},
        {EXPORT_OPEN_JOB | EXPORT_BODY_ONLY | EXPORT_SHORTENED, first_lines(50)},
        {EXPORT_OPEN_JOB | EXPORT_SHORTENED, header + "\r\n" + first_lines(49)},
    };
    std::string path = path_of("export.txt");
    for (const Case& c : cases) {
        // Without EXPORT_APPEND each call replaces the file, so no case sees the output of the one
        // before.
        EXPECT_EQ(write_job_to_file(job, path.c_str(), c.flags), 1) << c.flags;
        EXPECT_EQ(read_file(path), c.expected) << c.flags;
    }
    // Adds to what the last case left in the file, so the expected text is that case's output with
    // a second header behind it.
    EXPECT_EQ(write_job_to_file(job, path.c_str(), EXPORT_OPEN_JOB | EXPORT_APPEND | EXPORT_HEADER_ONLY), 1);
    EXPECT_EQ(read_file(path), header + "\r\n" + first_lines(49) + header);
    EXPECT_EQ(write_job_to_file(job, "Z:\\no\\such\\dir\\x.txt", EXPORT_OPEN_JOB), 0);
}

}  // namespace
