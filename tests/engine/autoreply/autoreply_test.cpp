// Automatic replies: the rules that choose the reply text, the messages that
// are never answered, one reply per sender per period kept across restarts,
// and the reply itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/autoreply/autoreply.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/queue/job_files.h"
#include "tests/engine/compose/mime_referee.h"
#include "tests/engine/queue/queue_fixture.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// Lets payloads be compared whichever line ends they carry. All carriage returns go, not just
// those before a line feed.
std::string without_cr(std::string text) {
    for (size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
    return text;
}

// The weekday is taken as given, with 0 for Sunday, and is not worked out from the date, so
// callers must pass a matching pair. Seconds stay zero.
SYSTEMTIME at(int year, int month, int day, int weekday, int hour, int minute) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wDayOfWeek = static_cast<WORD>(weekday);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    return t;
}

// Plays the mailbox of bob at test.example on top of a scratch queue. message() queues an incoming
// mail and remembers its job; replies() then reports whatever else is in the queue.
class Autoreply : public queuetest::QueueTest {
protected:
    void SetUp() override {
        QueueTest::SetUp();
        reset_core_config();
        core_run_settings settings = default_core_run_settings();
        lstrcpynA(settings.myname, "test.example", sizeof settings.myname);
        core_configure(settings, nullptr, 0, nullptr, 0);
        box = dir.file("bob");
        CreateDirectoryA(box.c_str(), nullptr);
        scratch = dir.file("scratch");
        CreateDirectoryA(scratch.c_str(), nullptr);
        set_scratch_directory(scratch.c_str());
    }
    void TearDown() override {
        set_scratch_directory(nullptr);
        reset_core_config();
        core_configure(default_core_run_settings(), nullptr, 0, nullptr, 0);
        QueueTest::TearDown();
    }
    // The header must end with its own line end, because the one added here makes the blank line
    // before the body. The job is closed after writing and opened again, so the caller gets one
    // ready to be read.
    job_record* message(const std::string& header, const char* sender = "ann@far.example", job_flags flags = 0) {
        std::string text = header + "\r\nHello\r\n";
        job_record* job = create_job(QUEUE_CORE, sender, nullptr, flags);
        // An EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_NE(job, nullptr);
        add_job_recipient(job, "bob@test.example");
        append_job_data(job, text.data(), static_cast<int>(text.size()));
        close_job(job);
        open_job(job);
        jobs.push_back(job);
        return job;
    }
    std::vector<std::string> replies() {
        std::vector<std::string> out;
        queue_scan* scan = nullptr;
        for (job_record* j = open_queue_scan(QUEUE_BOTH, 0, &scan); j; j = next_queue_job(scan)) {
            bool ours = false;
            // Jobs are told apart by pointer, so a job made without message() would be taken for a
            // reply. The list comes in scan order, which need not be the order of creation.
            for (job_record* mine : jobs) ours = ours || mine == j;
            if (!ours) out.push_back(path_of(j->data_name));
        }
        end_queue_scan(scan);
        return out;
    }
    std::string box, scratch;
    std::vector<job_record*> jobs;
};

TEST_F(Autoreply, RulesApplyByDayAndTime) {
    // Rules are tried from the top and the first that applies wins. The unknown kind 9, the line
    // without a file name, the zero date and the names with a path or drive all stand before
    // always.txt, so getting always.txt shows that they were passed over.
    write_file(box + "\\AREPLY.CFG",
               "# comment\n; comment\n* comment\n\n"
               "9, 0000, 2400, never.txt\n"
               "1, 1, 0900, 1700, monday.txt\n"
               "2, 5, 3, 0000, 2400, third-friday.txt, 1\n"
               "3, 12, 0000, 2400\n"
               "4, 0, 20261231, 0000, 2400, nodate.txt\n"
               "4, 20261224, 20261226, 0000, 2400, christmas.txt\n"
               "0, 0000, 2400, ..\\other\\AREPLY.ZF\n"
               "0, 0000, 2400, C:secret.txt\n"
               "0, 0000, 2400, always.txt\n");
    // The start time belongs to the span and the end time does not: on Monday 09:00 and 16:59 give
    // monday.txt, while 08:59 and 17:00 fall through to always.txt. Fridays in December 2026 are
    // the 4th, 11th, 18th and 25th, so only the 18th is the third. Kind 2 comes from the trailing
    // 1 on that rule, which marks a template.
    struct Case {
        SYSTEMTIME now;
        int kind;
        const char* file;
    } cases[] = {
        {at(2026, 12, 14, 1, 9, 0), 1, "monday.txt"},
        {at(2026, 12, 14, 1, 16, 59), 1, "monday.txt"},
        {at(2026, 12, 14, 1, 17, 0), 1, "always.txt"},
        {at(2026, 12, 14, 1, 8, 59), 1, "always.txt"},
        {at(2026, 12, 18, 5, 12, 0), 2, "third-friday.txt"},
        {at(2026, 12, 11, 5, 12, 0), 1, "always.txt"},
        {at(2026, 12, 25, 5, 12, 0), 1, "christmas.txt"},
    };
    for (const Case& c : cases) {
        char path[MAX_PATH];
        EXPECT_EQ(find_autoreply_text_at(box.c_str(), path, sizeof path, c.now), c.kind) << c.file;
        EXPECT_EQ(std::string(path), box + "\\" + c.file);
    }
}

TEST_F(Autoreply, PlainReplyFileAndNoRules) {
    char path[MAX_PATH];
    // 1 January 2026 is a Thursday, day 4, so the rule for day 2 written below does not apply.
    SYSTEMTIME now = at(2026, 1, 1, 4, 12, 0);
    EXPECT_EQ(find_autoreply_text_at(box.c_str(), path, sizeof path, now), 0);
    write_file(box + "\\AREPLY.ZF", "away\n");
    EXPECT_EQ(find_autoreply_text_at(box.c_str(), path, sizeof path, now), 1);
    EXPECT_EQ(std::string(path), box + "\\AREPLY.ZF");
    // Rules decide alone once they exist, even when none applies.
    write_file(box + "\\AREPLY.CFG", "1, 2, 0000, 2400, tuesday.txt\n");
    EXPECT_EQ(find_autoreply_text_at(box.c_str(), path, sizeof path, now), 0);
}

TEST_F(Autoreply, MessagesThatAreNeverAnswered) {
    // Each case has its own From address, because a positive answer is remembered and would turn a
    // later case for the same address into 0. "Auto-Submitted: no" marks an ordinary message and
    // is answered, unlike auto-replied.
    struct Case {
        const char* header;
        const char* sender;
        job_flags flags;
        int expected;
    } cases[] = {
        {"From: ann@far.example\r\nSubject: hi\r\n", "ann@far.example", 0, 1},
        {"From: cy@far.example\r\nList-Id: <x.far.example>\r\n", "cy@far.example", 0, 0},
        {"From: dee@far.example\r\nlist-post: <mailto:x@far.example>\r\n", "dee@far.example", 0, 0},
        {"From: eve@far.example\r\nPrecedence: bulk\r\n", "eve@far.example", 0, 0},
        {"From: fay@far.example\r\nAuto-Submitted: auto-replied\r\n", "fay@far.example", 0, 0},
        {"From: gus@far.example\r\nAuto-Submitted: no\r\n", "gus@far.example", 0, 1},
        {"From: hal@far.example\r\nSubject: Out-of-Office: away\r\n", "hal@far.example", 0, 0},
        {"From: ida@far.example\r\nX-Autoreply-From: x@far.example\r\n", "ida@far.example", 0, 0},
        {"From: jo@far.example\r\nX-UC-Weight: #####\r\n", "jo@far.example", 0, 0},
        {"From: kim@far.example\r\n", "<>", 0, 0},
        {"From: lee@far.example\r\n", "", 0, 0},
        {"From: MAILER-DAEMON@far.example\r\n", "ann@far.example", 0, 0},
        {"From: max@far.example\r\n", "max@far.example", JF_NOFILTER, 0},
        {"From: ned@far.example\r\nReply-To: <ned.replies@far.example>\r\n", "ned@far.example", 0, 1},
        {"From: blocked@far.example\r\n", "blocked@far.example", 0, 0},
    };
    // Addresses in this file are never answered. The different capitals show that the comparison
    // ignores case.
    write_file(box + "\\AREPLY.KFS", "Blocked@Far.Example\n");
    for (const Case& c : cases) {
        char reply_to[kReplyAddressSize];
        EXPECT_EQ(should_autoreply(message(c.header, c.sender, c.flags), box.c_str(), reply_to), c.expected)
            << c.header << c.sender;
    }
    char reply_to[kReplyAddressSize];
    // opal has not written before, but her Reply-To is the address already answered for ned. The
    // record therefore goes by the address the reply would go to, not by From.
    EXPECT_EQ(should_autoreply(message("From: opal@far.example\r\nReply-To: <ned.replies@far.example>\r\n"),
                               box.c_str(), reply_to),
              0);  // already answered in this period
}

TEST_F(Autoreply, OneReplyPerSenderPerPeriodCountedFromTheStoredStart) {
    const int64_t start = 1800000000;
    char reply_to[kReplyAddressSize];
    const std::string header = "From: Ann <ann@far.example>\r\nSubject: hi\r\n";
    // The decision itself writes the address to the record, before any reply is sent. Asking twice
    // for the same message therefore gives 1 and then 0.
    EXPECT_EQ(should_autoreply_at(message(header), box.c_str(), reply_to, start), 1);
    EXPECT_STREQ(reply_to, "ann@far.example");
    // 172800 seconds are 48 hours. The period still holds at exactly that age and ends one second
    // later, when the file is started afresh with 1800000000 + 172801 = 1800172801 as its new
    // start.
    EXPECT_EQ(should_autoreply_at(message(header), box.c_str(), reply_to, start + 172800), 0);
    // The period's start is in the file, so a restart or a copied file keeps it.
    std::string record = read_file(box + "\\AREPLY.KFL");
    EXPECT_EQ(record, "#PERIOD 1800000000\r\nann@far.example\r\n");
    EXPECT_EQ(should_autoreply_at(message(header), box.c_str(), reply_to, start + 172801), 1);
    EXPECT_EQ(read_file(box + "\\AREPLY.KFL"), "#PERIOD 1800172801\r\nann@far.example\r\n");
}

TEST_F(Autoreply, ReplyFromPlainTextAndFromTemplate) {
    // The byte E9 is not ASCII, so the reply has to name a character set; the check on the raw
    // file below expects ISO-8859-1.
    write_file(box + "\\AREPLY.ZF", "I am away until Monday.\r\nCaf\xE9 closed.\r\n");
    job_record* job = message("From: Ann <ann@far.example>\r\nSubject: Lunch?\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n");
    EXPECT_EQ(send_autoreply(job, box.c_str(), "bob", "Bob@test.example"), 1);
    // The first reply put Ann on the record, so a second message from her within the period gets
    // none.
    EXPECT_EQ(send_autoreply(message("From: Ann <ann@far.example>\r\n"), box.c_str(), "bob", nullptr), 0);
    std::vector<std::string> made = replies();
    ASSERT_EQ(made.size(), 1u);
    mimereferee::Verdict v = mimereferee::judge(made[0], "autoreply");
    // The verdict means something only if the referee really ran, so this ends the test before its
    // fields are read.
    ASSERT_TRUE(v.ran);
    EXPECT_EQ(v.defects, 0);
    EXPECT_EQ(v.header("To"), "ann@far.example");
    EXPECT_EQ(v.header("From"), "Bob@test.example");
    EXPECT_EQ(v.header("Subject"), "[Autoreply] Re: Lunch?");
    EXPECT_EQ(v.header("X-Autoreply-From"), "Bob@test.example");
    EXPECT_EQ(v.header("Precedence"), "Bulk");
    ASSERT_EQ(v.parts.size(), 1u);
    EXPECT_EQ(without_cr(v.parts[0].payload), "I am away until Monday.\nCaf\xE9 closed.\n");
    EXPECT_NE(read_file(made[0]).find("charset=ISO-8859-1"), std::string::npos);

    // A template brings its subject; its From, To and Date lines are not used.
    DeleteFileA((box + "\\AREPLY.KFL").c_str());
    write_file(box + "\\AREPLY.CFG", "0, 0000, 2400, away.tpl, 1\n");
    // In the results ~S becomes the original subject, ~P1 the replying address and ~P2 the date of
    // the original message. The subject comes out as "Away: Lunch?", without the [Autoreply]
    // prefix that the plain text gets.
    write_file(box + "\\away.tpl", "From: someone@else.example\nSubject: Away: ~S\nX-Note: for ~P1\n\nYour mail of ~P2 waits.\n");
    job = message("From: Ann <ann@far.example>\r\nSubject: Lunch?\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n");
    EXPECT_EQ(send_autoreply(job, box.c_str(), "bob", nullptr), 1);
    std::vector<std::string> now = replies();
    ASSERT_EQ(now.size(), 2u);
    // Scan order does not say which reply is newer, so the one that is not the first reply is
    // taken.
    std::string second = now[0] == made[0] ? now[1] : now[0];
    v = mimereferee::judge(second, "autoreply-template");
    ASSERT_TRUE(v.ran);
    EXPECT_EQ(v.header("From"), "bob@test.example");
    EXPECT_EQ(v.header("Subject"), "Away: Lunch?");
    EXPECT_EQ(v.header("X-Note"), "for bob@test.example");
    ASSERT_EQ(v.parts.size(), 1u);
    EXPECT_EQ(without_cr(v.parts[0].payload), "Your mail of Mon, 14 Dec 2026 10:00:00 +0000 waits.\n");

    current_core_config().no_areply = 1;
    // With the record gone, the 0 below can only come from no_areply and not from an earlier
    // answer. TearDown resets the configuration for the next test.
    DeleteFileA((box + "\\AREPLY.KFL").c_str());
    EXPECT_EQ(send_autoreply(message("From: Ann <ann@far.example>\r\n"), box.c_str(), "bob", nullptr), 0);
}

}  // namespace
