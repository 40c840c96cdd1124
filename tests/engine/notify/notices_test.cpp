// The core's notices built as queue jobs: failure notices with the report
// and the message attached, the postmaster's report, delay warnings, and the
// loop guard that keeps them away from robots and empty senders.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/notify/notice_template.h"
#include "mailcore/engine/addresses/notifiable_address.h"
#include "mailcore/engine/notify/send_notification.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "tests/engine/compose/mime_referee.h"
#include "tests/engine/queue/queue_fixture.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// Holds a line of 9000 characters and ends with a line break, so that a notice which wraps, cuts
// or trims the attached message no longer matches byte for byte.
const std::string kOriginal =
    "From: Ann <ann@far.example>\r\nReply-To: replies@far.example\r\nTo: bob@test.example\r\n"
    "Subject: quarterly\r\nMessage-ID: <m1@far.example>\r\n\r\nline one\r\n" + std::string(9000, 'z') +
    "\r\nlast\r\n";

// Lets the expected text be written with plain line feeds, whichever line ends the parsed part
// comes back with.
std::string without_cr(std::string text) {
    for (size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
    return text;
}

// Every notice is an ordinary queue job, so the tests create a failed job, call the notifier and
// then look at what else is in the queue. The configuration, scratch folder and base folder are
// process-wide and are set afresh for each test.
class Notices : public queuetest::QueueTest {
protected:
    void SetUp() override {
        QueueTest::SetUp();
        reset_core_config();
        core_run_settings settings = default_core_run_settings();
        lstrcpynA(settings.myname, "test.example", sizeof settings.myname);
        // Index 1 belongs to the second warning level: 5400 seconds are the "1 hours 30 minutes"
        // that the delay warning must name.
        settings.dsn_time[1] = 5400;
        core_configure(settings, nullptr, 0, nullptr, 0);
        current_core_config().zf_notify = 0;
        current_core_config().local_dsns = 0;
        // A folder of its own, so that scratch_files can count what a notice left behind without
        // seeing the fixture's files.
        scratch = dir.file("scratch");
        CreateDirectoryA(scratch.c_str(), nullptr);
        set_scratch_directory(scratch.c_str());
        set_base_directory(dir.path().c_str());
    }
    void TearDown() override {
        // The scratch setting is taken back before the fixture's clean-up, so it no longer names a
        // folder of this test.
        set_scratch_directory(nullptr);
        reset_core_config();
        core_configure(default_core_run_settings(), nullptr, 0, nullptr, 0);
        QueueTest::TearDown();
    }
    void set_text(char** field, const std::string& value) {
        // The old text is released first, since the field is overwritten with a new tracked copy
        // and would otherwise be lost.
        tracked_free(*field);
        *field = tracked_strdup(value.c_str(), 900);
    }

    // A job from sender to bob (failed, with a diagnostic) and carol (ready).
    job_record* failed_job(const char* sender) {
        job_record* job = create_job(QUEUE_CORE, sender, nullptr, 0);
        EXPECT_NE(job, nullptr);
        add_job_recipient(job, "bob@test.example");
        append_job_diagnostic(job, 1, "550 no such user bob\r\n");
        // This call names no recipient and applies to the one added last. It and the diagnostic
        // must therefore come before carol is added, or they would mark her instead of bob.
        set_recipient_state(job, RCPT_FAILED, nullptr);
        add_job_recipient(job, "carol@test.example");
        append_job_data(job, kOriginal.data(), static_cast<int>(kOriginal.size()));
        close_job(job);
        // The notifiers are given an open job, so it is opened again here; the test closes it
        // after the call.
        open_job(job);
        return job;
    }
    // The core-queue jobs made after the given one: their data files.
    std::vector<std::string> new_jobs(job_record* except) {
        std::vector<std::string> out;
        queue_scan* scan = nullptr;
        // Compares record addresses, so the caller must pass the very record that the queue holds.
        // Any other job still queued counts as new, including failed jobs of the test itself.
        for (job_record* j = open_queue_scan(QUEUE_BOTH, 0, &scan); j; j = next_queue_job(scan))
            if (j != except) out.push_back(path_of(j->data_name));
        end_queue_scan(scan);
        return out;
    }

    int scratch_files() {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((scratch + "\\*.*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) return 0;
        int n = 0;
        // FindFirstFileA has already delivered an entry, so it is counted before the next is asked
        // for. The entries "." and ".." are directories and add nothing.
        do n += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
        while (FindNextFileA(h, &found));
        FindClose(h);
        return n;
    }

    std::string scratch;
};

TEST_F(Notices, LoopGuardRefusesRobotsAndEmptySenders) {
    struct Case {
        const char* address;
        int expected;
    } cases[] = {
        {"ann@far.example", 1}, {"Ann <ann@far.example>", 1}, {"", 0}, {"<>", 0}, {"Mail System <>", 0},
        {"mailer-daemon@far.example", 0}, {"MAILER-DAEMON@far.example", 0}, {"Postmaster@far.example", 0},
        {"listserv-owner@far.example", 0}, {"quillon@far.example", 0}, {"ann@postmaster.example", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(is_notifiable_address(c.address), c.expected) << c.address;
}

TEST_F(Notices, NoticeCodesComeFromTheJobTheCallAndTheReport) {
    job_record* job = failed_job("ann@far.example");
    write_file(path_of("report.txt"), "*** bob@test.example\nreason\n");
    write_file(path_of("notice.tpl"),
               ";not a comment here\nTo ~T about ~S from ~F (reply ~X) via ~n: ~a ~~ ~q.\n"
               "Report: ~R dropped\nBody: ~B\n");
    std::string out = path_of("notice.out");
    ASSERT_EQ(expand_notice_template(path_of("notice.tpl").c_str(), out.c_str(), job, path_of("report.txt").c_str(),
                                     "ann@far.example", nullptr),
              1);
    // Codes without a value leave "[Address unavailable]" for ~a and nothing for the unknown ~q,
    // while ~~ gives a single tilde. ~R and ~B start on a new line and what follows ~R on its line
    // is dropped. Bare line feeds of the template and the report come out as CR LF.
    EXPECT_EQ(read_file(out),
              ";not a comment here\r\nTo ann@far.example about quarterly from Ann <ann@far.example> (reply "
              "replies@far.example) via test.example: [Address unavailable] ~ .\r\n"
              "Report: \r\n*** bob@test.example\r\nreason\r\nBody: \r\nline one\r\n" +
                  std::string(9000, 'z') + "\r\nlast\r\n");
    // A template that can't be opened is reported as 0, which the notifiers need to know that no
    // notice could be made.
    EXPECT_EQ(expand_notice_template(path_of("missing.tpl").c_str(), out.c_str(), job, nullptr, "x", nullptr), 0);
    close_job(job);
}

TEST_F(Notices, FailureNoticeGoesToTheEnvelopeSenderWithTheOriginalAttached) {
    write_file(path_of("FAILURE.TOL"), "Your message could not be delivered:\n\n~R\n");
    set_text(&current_core_config().failfile, path_of("FAILURE.TOL"));
    job_record* job = failed_job("ann@far.example");
    EXPECT_EQ(send_failure_notices(job, 0), 1);
    close_job(job);
    std::vector<std::string> made = new_jobs(job);
    ASSERT_EQ(made.size(), 1u);
    std::string data = read_file(made[0]);
    EXPECT_NE(data.find("\r\nTo: ann@far.example\r\n"), std::string::npos) << data;
    // 10 is the length of Boundary=" with its opening quote, so the text starts at the boundary
    // itself and is then cut at the closing quote.
    std::string boundary = data.substr(data.find("Boundary=\"") + 10);
    boundary = boundary.substr(0, boundary.find('"'));
    size_t start = data.find("Content-type: Message/RFC822\r\n\r\n");
    ASSERT_NE(start, std::string::npos);
    // 32 is the length of the header line searched for plus its line break and the blank line, so
    // start is the first byte of the attached message.
    start += 32;
    // The line break before the closing "--" belongs to the boundary and not to the message. The
    // original's own last line break must therefore still be there for the two to be equal.
    EXPECT_EQ(data.substr(start, data.find("\r\n--" + boundary, start) - start), kOriginal);

    // The second opinion comes from a Python parser, so the notice is also checked as MIME and not
    // just by searching for text. Index 1 is the report and index 2 the attached original.
    mimereferee::Verdict v = mimereferee::judge(made[0], "failure");
    ASSERT_TRUE(v.ran) << "python3 did not answer";
    EXPECT_EQ(v.defects, 0);
    ASSERT_EQ(v.parts.size(), 4u);
    EXPECT_EQ(v.parts[1].type, "text/plain");
    EXPECT_NE(without_cr(v.parts[1].payload).find("Your message could not be delivered:\n\n*** bob@test.example\n"
                                                  "550 no such user bob\n"),
              std::string::npos)
        << v.parts[1].payload;
    // Carol is still being tried, and with 0 as the second argument the report is limited to
    // recipients that have failed.
    EXPECT_EQ(v.parts[1].payload.find("carol"), std::string::npos);
    EXPECT_EQ(v.parts[2].type, "message/rfc822");
    // The report and the expanded template are working files; none of them may outlive the call.
    EXPECT_EQ(scratch_files(), 0);
}

TEST_F(Notices, AllUnfinishedReportsEveryRecipientNotComplete) {
    write_file(path_of("FAILURE.TOL"), "~R");
    set_text(&current_core_config().failfile, path_of("FAILURE.TOL"));
    job_record* job = failed_job("ann@far.example");
    // With 1 the job counts as given up, so carol appears in the report although her state was
    // never set to failed.
    EXPECT_EQ(send_failure_notices(job, 1), 1);
    close_job(job);
    std::vector<std::string> made = new_jobs(job);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(read_file(made[0]).find("*** carol@test.example"), std::string::npos);
}

TEST_F(Notices, NoNoticeToRobotsOrEmptySendersAndNoneWithoutTemplate) {
    write_file(path_of("FAILURE.TOL"), "~R");
    set_text(&current_core_config().failfile, path_of("FAILURE.TOL"));
    for (const char* sender : {"MAILER-DAEMON@far.example", "<>", ""}) {
        job_record* job = failed_job(sender);
        // 1 tells the caller that the job needs no further notice, which also holds when the
        // sender may not be written to. The 0 further down means that a notice was due and could
        // not be made.
        EXPECT_EQ(send_failure_notices(job, 0), 1) << sender;  // nothing to tell: done
        close_job(job);
        EXPECT_EQ(new_jobs(job).size(), 0u) << sender;
        // new_jobs leaves out one job only, so a failed job kept from this round would be counted
        // as a notice in the next.
        delete_job(job);
    }
    // Without a usable template nobody can be told: the job is to be kept.
    set_text(&current_core_config().failfile, path_of("MISSING.TOL"));
    job_record* job = failed_job("ann@far.example");
    EXPECT_EQ(send_failure_notices(job, 0), 0);
    close_job(job);
    EXPECT_EQ(new_jobs(job).size(), 0u);
    EXPECT_EQ(scratch_files(), 0);
}

TEST_F(Notices, TemplateWithItsOwnHeaderIsTheWholeNotice) {
    write_file(path_of("FAILURE.TOL"),
               "From: Mail System <postmaster@~N>\nTo: ~T\nSubject: Failed: ~S\n\nSee:\n~R\n");
    set_text(&current_core_config().failfile, path_of("FAILURE.TOL"));
    job_record* job = failed_job("ann@far.example");
    EXPECT_EQ(send_failure_notices(job, 0), 1);
    close_job(job);
    std::vector<std::string> made = new_jobs(job);
    ASSERT_EQ(made.size(), 1u);
    // The whole file is compared, which shows that no header, MIME part or attached original is
    // added to a template that brings its own header.
    EXPECT_EQ(read_file(made[0]),
              "From: Mail System <postmaster@test.example>\r\nTo: ann@far.example\r\nSubject: Failed: quarterly\r\n"
              "\r\nSee:\r\n*** bob@test.example\r\n550 no such user bob\r\n");
}

TEST_F(Notices, PostmasterReportWithoutPostmasterSettingGoesToPostmasterAtTheHost) {
    // SetUp leaves this setting off, and the postmaster's report is wanted here.
    current_core_config().zf_notify = 1;
    job_record* job = failed_job("ann@far.example");
    notify_postmaster(job, "Disk full", nullptr);
    close_job(job);
    std::vector<std::string> made = new_jobs(job);
    ASSERT_EQ(made.size(), 1u);
    mimereferee::Verdict v = mimereferee::judge(made[0], "postmaster");
    ASSERT_TRUE(v.ran);
    EXPECT_EQ(v.defects, 0);
    // No postmaster is configured in SetUp, so the address is put together from "postmaster" and
    // the host name test.example.
    EXPECT_EQ(v.header("To"), "Electronic Postmaster <postmaster@test.example>");
    EXPECT_EQ(v.header("Subject"), "Postmaster Notify: Delivery Failure.");
    ASSERT_EQ(v.parts.size(), 4u);
    EXPECT_NE(without_cr(v.parts[1].payload).find("The reason reported for the failure was:\n\n   Disk full"),
              std::string::npos);
    EXPECT_EQ(v.parts[2].type, "message/rfc822");
}

TEST_F(Notices, DelayWarningNamesTheDelayAndTheRecipientsStillTried) {
    write_file(path_of("DWARN2.TOL"), "Waiting ~P2 since ~P1: ~P3 ~P4 from ~P5\n~R\n");
    job_record* job = failed_job("ann@far.example");
    // Level 2 goes with the template DWARN2.TOL and with dsn_time[1], so the level counts from 1
    // and the array from 0.
    EXPECT_EQ(send_delay_warning(job, 2), 1);
    close_job(job);
    std::vector<std::string> made = new_jobs(job);
    ASSERT_EQ(made.size(), 1u);
    std::string data = read_file(made[0]);
    EXPECT_NE(data.find("\r\nTo: ann@far.example\r\nSubject: Message delivery status\r\n"), std::string::npos) << data;
    // 5400 seconds are one hour and 1800 seconds over, hence 30 minutes. The start time is
    // expected as fixed text, so it must not come from the real clock. Both recipients are listed
    // with their state, bob as well, although he is no longer tried.
    EXPECT_NE(data.find("Waiting 1 hours 30 minutes since 14 Mar 26, 15:09:26: quarterly <m1@far.example> from "
                        "ann@far.example\r\n"
                        "   bob@test.example [Permanent failure - undeliverable]\r\n"
                        "   carol@test.example [Temporary failure - still trying to deliver]\r\n"),
              std::string::npos)
        << data;
    // No template of the level nor DWARN.TOL: nothing is due, the level is done.
    job_record* other = failed_job("ann@far.example");
    // Returns 1 although nothing was sent: a level without a template counts as dealt with, so the
    // caller need not try it again.
    EXPECT_EQ(send_delay_warning(other, 3), 1);
    close_job(other);
    EXPECT_EQ(new_jobs(job).size(), 2u);  // the warning and the other job
}

}  // namespace
