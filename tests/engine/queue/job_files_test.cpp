/*
 * Drives jobs through creation, filling, closing and reopening, and compares the outcome with the
 * control, data and diagnostic files on disk. A new job already belongs to its creator, so
 * recipients and data go in at once; close_job writes the control file and gives up the claim, and
 * open_job takes it again. Recipient calls act on a current recipient, set by the latest
 * add_job_recipient or next_job_recipient, so the order of calls decides whose entry changes.
 * Whole-file expectations come from templates filled in by golden, and times come from a test
 * clock moved with advance_clock.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/queue/job_files.h"
#include "tests/engine/queue/queue_fixture.h"

using namespace queuetest;
using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

namespace {

// Loads a template and puts this run's generated names in place of its tokens, since stems and
// diagnostic names are not known beforehand. With the default empty diag, a @DIAG@ token is simply
// removed.
std::string golden(const std::string& name, const std::string& stem, const std::string& diag = "") {
    std::string text = read_file(data_path(name));
    for (auto [token, value] : {std::pair<std::string, std::string>{"@STEM@", stem}, {"@DIAG@", diag}}) {
        // The search restarts at the beginning after each replacement, so a value must not contain
        // its own token or the loop would not end.
        for (size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, token.size(), value);
    }
    return text;
}

class JobFiles : public QueueTest {};

// Follows one job through two sessions and checks the complete control file after each: once as
// created, and once with one recipient delivered and the other failed.
TEST_F(JobFiles, ControlFileThroughCreateRecipientsStatesDiagnosticsAndFlags) {
    job_record* job = create_job(QUEUE_CORE, "alice@example.com", nullptr, JF_LOCAL);
    ASSERT_NE(job, nullptr);
    const std::string stem = stem_of(job);
    EXPECT_EQ(stem.substr(0, 2), "MG");
    ASSERT_EQ(add_job_recipient(job, "bob@example.org"), 1);
    ASSERT_EQ(add_job_recipient(job, "carol@example.net"), 1);
    ASSERT_EQ(close_job(job), 1);
    EXPECT_EQ(control_text(job), golden("created.QCF", stem));

    // A minute passes between the sessions, so a time stamped in the second can be told apart from
    // one left by the first.
    advance_clock(60);
    ASSERT_EQ(open_job(job), 1);
    job_info info{};
    // Filter 0 accepts recipients in every state. The call also makes bob the current recipient,
    // which is what directs the next two calls to his entry.
    ASSERT_STREQ(next_job_recipient(job, 0, &info), "bob@example.org");
    ASSERT_EQ(set_recipient_addresses(job, "10.0.0.1", nullptr, "192.168.100.200", "1.2.3.4"), 1);
    ASSERT_EQ(set_recipient_state(job, RCPT_COMPLETE, nullptr), 1);
    ASSERT_STREQ(next_job_recipient(job, 0, &info), "carol@example.net");
    // Target 1 means the current recipient, now carol. The first append picks a file name and
    // leaves it in job->recipient_diag.
    ASSERT_EQ(append_job_diagnostic(job, 1, "550 5.1.1 no such user\r\n"), 1);
    // Copied while carol is still current, because the template and the file check below both need
    // the generated name.
    const std::string diag = job->recipient_diag;
    ASSERT_EQ(set_recipient_state(job, RCPT_FAILED, nullptr), 1);
    ASSERT_EQ(set_job_flags(job, JF_NOFILTER | JF_LOCAL | JF_DSN1_SENT), 1);
    ASSERT_EQ(close_job(job), 1);
    EXPECT_EQ(control_text(job), golden("finished.QCF", stem, diag));
    // One recipient complete and one failed leaves nobody to try again, and that makes the job
    // complete rather than failed.
    EXPECT_EQ(job->state, JOB_COMPLETE);
    EXPECT_EQ(read_file(path_of(diag)), "550 5.1.1 no such user\r\n");
}

// Leaves one recipient pending, one transient and the third as it was added, then lets close_job
// decide what each becomes. The sender is empty, so the golden file also covers a job without one.
TEST_F(JobFiles, CloseSettlesPendingAndTransientRecipients) {
    job_record* job = create_job_basic(QUEUE_CORE, "", nullptr);
    ASSERT_NE(job, nullptr);
    for (const char* a : {"one@example.org", "two@example.org", "three@example.org"}) {
        ASSERT_EQ(add_job_recipient(job, a), 1);
    }
    ASSERT_EQ(close_job(job), 1);

    // 3660 seconds is an hour and a minute: the clock goes from 15:09:26 to 16:10:26, so a stamp
    // from this session differs in both its hour and its minute digits.
    advance_clock(3660);
    ASSERT_EQ(open_job(job), 1);
    ASSERT_NE(next_job_recipient(job, 0, nullptr), nullptr);
    ASSERT_EQ(set_recipient_state(job, RCPT_PENDING, nullptr), 1);
    ASSERT_NE(next_job_recipient(job, 0, nullptr), nullptr);
    ASSERT_EQ(set_recipient_state(job, RCPT_TRANSIENT, nullptr), 1);
    ASSERT_EQ(increment_job_retries(job), 1);
    ASSERT_EQ(close_job(job), 1);
    EXPECT_EQ(control_text(job), golden("settled.QCF", stem_of(job)));
}

TEST_F(JobFiles, RecipientFiltersPickTheirStates) {
    job_record* job = create_job_basic(QUEUE_CORE, "s@x", nullptr);
    ASSERT_NE(job, nullptr);
    const char* names[] = {"c@x", "f@x", "r@x", "p@x", "t@x"};
    // The loop index is itself the state number, so the order of names matters: c@x gets state 0,
    // f@x 1, r@x 2, p@x 3 and t@x 4. Each add makes the new recipient current, so the state lands
    // on the one just added.
    for (int state = 0; state < 5; ++state) {
        ASSERT_EQ(add_job_recipient(job, names[state]), 1);
        ASSERT_EQ(set_recipient_state(job, state, nullptr), 1);
    }
    struct filter_case {
        int filter;
        std::vector<std::string> expected;
    };
    // Filter numbers are not state numbers. Filter 1 picks state 2 and filter 2 picks state 1,
    // while 4 and 5 pick states 3 and 4; both 0 and 3 let everything through.
    const filter_case cases[] = {
        {0, {"c@x", "f@x", "r@x", "p@x", "t@x"}}, {3, {"c@x", "f@x", "r@x", "p@x", "t@x"}},
        {1, {"r@x"}}, {2, {"f@x"}}, {4, {"p@x"}}, {5, {"t@x"}},
    };
    for (const filter_case& c : cases) {
        // Argument 1 rewinds the recipient walk. Without it the next filter would carry on from
        // the end that the previous one had reached.
        rewind_job(job, 1);
        std::vector<std::string> got;
        job_info info{};
        while (char* r = next_job_recipient(job, c.filter, &info)) {
            got.push_back(r);
            // EXPECT_EQ on C strings compares addresses, so info.recipient has to be the very
            // pointer that was returned, not a copy with the same text.
            EXPECT_EQ(info.recipient, r);
        }
        EXPECT_EQ(got, c.expected) << "filter " << c.filter;
    }
    EXPECT_EQ(close_job(job), 1);
}

TEST_F(JobFiles, RecipientAddressesRoundTripThroughFileAndJobInfo) {
    job_record* job = create_job_basic(QUEUE_OUTGOING, "s@x", nullptr);
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(add_job_recipient(job, "r@x"), 1);
    ASSERT_EQ(set_recipient_addresses(job, "10.1.2.3", "172.16.254.254", "8.8.8.8", "255.255.255.255"), 1);
    ASSERT_EQ(close_job(job), 1);
    ASSERT_EQ(open_job(job), 1);
    job_info info;
    // Filled with a pattern instead of zeros so that a field the call leaves alone can be
    // recognised: caller_word must still read 0xABABABAB afterwards.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_NE(next_job_recipient(job, 0, &info), nullptr);
    EXPECT_STREQ(info.addresses[0], "10.1.2.3");
    EXPECT_STREQ(info.addresses[1], "172.16.254.254");
    EXPECT_STREQ(info.addresses[2], "8.8.8.8");
    EXPECT_STREQ(info.addresses[3], "255.255.255.255");
    EXPECT_STREQ(info.job_id, stem_of(job).c_str());
    EXPECT_EQ(info.caller_word, 0xABABABABu);  // not the core's to write
    ASSERT_EQ(get_job_info(job, &info), 1);
    EXPECT_STREQ(info.sender, "s@x");
    EXPECT_EQ(info.recipients, 1u);
    EXPECT_EQ(close_job(job), 1);
}

TEST_F(JobFiles, AnOpenJobsControlFileIsHeldAgainstEveryOtherOpener) {
    job_record* job = create_job_basic(QUEUE_CORE, "s@x", nullptr);
    ASSERT_NE(job, nullptr);
    // While it is being written the control file has a name no start loads.
    EXPECT_FALSE(file_exists(path_of(job->control_name)));
    // The new job's text sits under the .QCL name until the first close, after which only the
    // control name exists. A job cut off halfway therefore never looks like a finished one.
    EXPECT_TRUE(file_exists(path_of(stem_of(job) + ".QCL")));
    ASSERT_EQ(add_job_recipient(job, "r@x"), 1);
    ASSERT_EQ(close_job(job), 1);
    EXPECT_TRUE(file_exists(path_of(job->control_name)));
    EXPECT_FALSE(file_exists(path_of(stem_of(job) + ".QCL")));

    ASSERT_EQ(open_job(job), 1);
    // A claim does not nest: even the thread that holds it gets 0 from a second open_job, so one
    // close always ends it.
    EXPECT_EQ(open_job(job), 0) << "second open from the claiming thread";
    int other = -1;
    std::thread([&] { other = open_job(job); }).join();
    EXPECT_EQ(other, 0) << "second open from another thread";
    // This opener asks only to read and shares both reading and writing, yet it is turned away.
    // The job is thus held by its file handle as well as by its status bits, which also keeps out
    // programs that know nothing of those bits.
    HANDLE h = CreateFileA(path_of(job->control_name).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    ASSERT_EQ(close_job(job), 1);
    std::thread([&] { other = open_job(job); }).join();
    EXPECT_EQ(other, 1) << "free again once closed";
}

TEST_F(JobFiles, AJobWhoseFilesWereDamagedIsRefusedNotCrashedOn) {
    job_record* job = create_job_basic(QUEUE_CORE, "a@x", nullptr);
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(add_job_recipient(job, "r@x"), 1);
    ASSERT_EQ(close_job(job), 1);
    // The text has no status line and breaks off inside the recipient line, without a line end.
    // With the data file gone too, open_job has to give up and undo its claim, which is why the
    // status below is 0.
    ASSERT_TRUE(write_file(path_of(job->control_name), "FR: a@x\r\nBA: r"));
    ASSERT_TRUE(DeleteFileA(path_of(job->data_name).c_str()));
    EXPECT_EQ(open_job(job), 0);
    EXPECT_EQ(get_job_status(job, nullptr, nullptr), 0) << "left unclaimed for a later poll";
    char line[64];
    // Reading and closing without a claim must fail cleanly. A close that went ahead here would
    // replace the damaged text that the last check expects to find untouched.
    EXPECT_EQ(read_job_data_line(job, line, sizeof line), nullptr);
    EXPECT_EQ(close_job(job), 0);
    EXPECT_EQ(get_job_status(job, nullptr, nullptr), 0);
    EXPECT_EQ(read_file(path_of(job->control_name)), "FR: a@x\r\nBA: r") << "nothing rewritten";
}

// The control file is a list of tagged lines, so an address holding a line break would begin a
// line of its own, here a second BA entry. Such a sender yields no job at all, while such a
// recipient is refused and leaves the job usable.
TEST_F(JobFiles, LineBreaksCannotForgeControlLines) {
    EXPECT_EQ(create_job_basic(QUEUE_CORE, "a@x\r\nBA: forged@x", nullptr), nullptr);
    job_record* job = create_job_basic(QUEUE_CORE, "a@x", nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(add_job_recipient(job, "r@x\r\nBA: forged@x"), 0);
    ASSERT_EQ(add_job_recipient(job, "r@x"), 1);
    ASSERT_EQ(close_job(job), 1);
    EXPECT_EQ(control_text(job).find("forged"), std::string::npos);
}

// The second letter of a stem comes from the queue type. 257 is one past 256 and gives B, the
// second letter; 256 + 26 = 282 would land one past Z and is refused, as are 2 and 255, which have
// no letter either.
TEST_F(JobFiles, QueueTypesWithoutALetterAreRefused) {
    EXPECT_EQ(create_job_basic(2, "a@x", nullptr), nullptr);
    EXPECT_EQ(create_job_basic(255, "a@x", nullptr), nullptr);
    EXPECT_EQ(create_job_basic(256 + 26, "a@x", nullptr), nullptr);
    job_record* job = create_job_basic(257, "a@x", nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(stem_of(job).substr(0, 2), "MB");
    EXPECT_EQ(get_job_status(job, nullptr, nullptr), -1) << "in neither list";
    // For a job in neither list, delete_job deals with the files and the marking but leaves the
    // record allocated, so the test frees it, and only after its last use.
    EXPECT_EQ(delete_job(job), 1);
    tracked_free(job);  // outside the lists nobody else owns it
}

TEST_F(JobFiles, RetriesBeyondTwoDigitsAreWrittenAsNinetyNine) {
    // The limit is raised to 200 so that 150 retries do not fail the job at closing; the status
    // must stay R for the line compared below.
    queue_configure(dir.path().c_str(), 1800, 200, 0);
    job_record* job = create_job_basic(QUEUE_CORE, "a@x", nullptr);
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(add_job_recipient(job, "r@x"), 1);
    job->retries = 150;
    ASSERT_EQ(close_job(job), 1);
    // The retry field has two digits, so 150 is written as 99. Three digits would push the later
    // fields one place to the right.
    EXPECT_EQ(first_line(job), "ST: R 900101000000 99 000001 000000 000000");
}

TEST_F(JobFiles, HandEditedCountsAreHeldToTheirFieldsSoTheLineKeepsItsWidth) {
    job_record* job = create_job_basic(QUEUE_CORE, "a@x", nullptr);
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(add_job_recipient(job, "r@x"), 1);
    ASSERT_EQ(close_job(job), 1);
    // Edited by hand to a seven-digit recipient count, a digit taken from the
    // next field so that the line still looks as wide as before.
    std::string text = control_text(job);
    // 1234567 with 00000 takes as many characters as 000001 with 000000, so the line's length
    // gives no hint that the columns have moved.
    std::string edited = "ST: R 900101000000 00 1234567 00000 000000";
    ASSERT_EQ(edited.size(), text.find("\r\n"));
    ASSERT_TRUE(write_file(path_of(job->control_name), edited + text.substr(text.find("\r\n"))));
    ASSERT_EQ(open_job(job), 1);
    ASSERT_EQ(close_job(job), 1);
    text = control_text(job);
    // The count of 1234567 comes back as 999999, the largest value six digits hold, and the
    // shortened field beside it is padded to six again.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "ST: R 900101000000 00 999999 000000 000000");
    // Nine characters are exactly FR: a@x and its line break. A status line one digit too long
    // would run into them.
    EXPECT_EQ(text.substr(text.find("\r\n") + 2, 9), "FR: a@x\r\n") << "the next line is intact";
}

TEST_F(JobFiles, FormattedMessageLinesAreAppendedAndBounded) {
    job_record* job = create_job_basic(QUEUE_CORE, "a@x", nullptr);
    ASSERT_NE(job, nullptr);
    // The result is the number of characters appended: 9 for the tag and its space, 6 for report,
    // a space, one digit and the line break make 19.
    EXPECT_EQ(job_data_printf(job, "Subject: %s %d\r\n", "report", 7), 19);
    std::string long_value(9000, 'x');
    // A cut line reports the 8207 characters really appended, not the 9000 asked for, so
    // message_size stays equal to the file's length: 19 + 8207 = 8226.
    EXPECT_EQ(job_data_printf(job, "%s", long_value.c_str()), 8207) << "cut to the buffer";
    EXPECT_EQ(job->message_size, 19u + 8207u);
    EXPECT_EQ(job_data_printf(nullptr, "x"), -1);
    ASSERT_EQ(add_job_recipient(job, "r@x"), 1);
    ASSERT_EQ(close_job(job), 1);
    EXPECT_EQ(read_file(path_of(job->data_name)), "Subject: report 7\r\n" + std::string(8207, 'x'));
}

TEST_F(JobFiles, MessageDataIsAppendedReadAndReplaced) {
    job_record* job = create_job_basic(QUEUE_CORE, "a@x", nullptr);
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(append_job_data_line(job, "Subject: hi\r\n"), 1);
    ASSERT_EQ(append_job_data_line(job, "\r\n"), 1);
    ASSERT_EQ(append_job_data_line(job, "body line\r\n"), 1);
    // 13 characters for the subject line, 2 for the empty line and 11 for the body, line breaks
    // included.
    EXPECT_EQ(job->message_size, 26u);
    // Argument 2 rewinds the reading of message data; argument 1, used elsewhere, rewinds the
    // recipients.
    rewind_job(job, 2);
    // Eight bytes hold seven characters and the terminator, so the 13-character subject line needs
    // two reads. The second stops at the line break, not at a full buffer.
    char line[8];
    ASSERT_NE(read_job_data_line(job, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "Subject");  // a long line comes in pieces
    ASSERT_NE(read_job_data_line(job, line, sizeof line), nullptr);
    EXPECT_STREQ(line, ": hi\r\n");
    // appending after a rewind still goes to the end
    ASSERT_EQ(append_job_data_line(job, "more\r\n"), 1);
    ASSERT_EQ(add_job_recipient(job, "r@x"), 1);
    ASSERT_EQ(close_job(job), 1);
    EXPECT_EQ(read_file(path_of(job->data_name)), "Subject: hi\r\n\r\nbody line\r\nmore\r\n");

    ASSERT_EQ(open_job(job), 1);
    EXPECT_EQ(job->message_size, 32u) << "taken from the data file at opening";
    const std::string outside = dir.file("outside.txt");
    ASSERT_EQ(copy_job_data_file_to(job, outside.c_str()), 1);
    EXPECT_EQ(read_file(outside), read_file(path_of(job->data_name)));
    ASSERT_TRUE(write_file(outside, "Subject: replaced\r\n\r\nnew body\r\n"));
    // Replacing the message also resets its size, 19 + 2 + 10 = 31, and puts reading back at the
    // start: the next read returns the new subject line without a rewind.
    ASSERT_EQ(copy_job_data_file(job, outside.c_str()), 1);
    EXPECT_EQ(job->message_size, 31u);
    char buffer[64];
    ASSERT_NE(read_job_data_line(job, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "Subject: replaced\r\n");
    // A source that cannot be opened has to be noticed before the old message is given up.
    EXPECT_EQ(copy_job_data_file(job, dir.file("missing.txt").c_str()), 0);
    EXPECT_EQ(read_file(path_of(job->data_name)), "Subject: replaced\r\n\r\nnew body\r\n")
        << "a failed replacement keeps the message";

    char path[260];
    // Once the path is handed out, the caller may rewrite the file itself. The job must not keep
    // it locked or go on from its old position, so the next read starts at the new first line.
    ASSERT_EQ(get_job_data_file_path(job, path, sizeof path), 1);
    ASSERT_TRUE(write_file(path, "rewritten\r\n"));
    ASSERT_NE(read_job_data_line(job, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "rewritten\r\n");
    EXPECT_EQ(close_job(job), 1);
}

TEST_F(JobFiles, DiagnosticsGoToTheJobOrItsCurrentRecipient) {
    job_record* job = create_job_basic(QUEUE_CORE, "a@x", nullptr);
    ASSERT_NE(job, nullptr);
    char path[260];
    // Target 2 is the job itself. With nothing appended yet there is no file to name, and path is
    // set to an empty string rather than left uninitialised.
    EXPECT_EQ(get_job_diagnostic_path(job, 2, path), 0);
    EXPECT_STREQ(path, "");
    ASSERT_EQ(append_job_diagnostic(job, 2, "first\r\n"), 1);
    ASSERT_EQ(append_job_diagnostic(job, 2, "second\r\n"), 1);
    ASSERT_EQ(get_job_diagnostic_path(job, 2, path), 1);
    EXPECT_EQ(read_file(path), "first\r\nsecond\r\n");
    // Target 1 needs a current recipient, and a job without recipients has none, so the append is
    // refused.
    EXPECT_EQ(append_job_diagnostic(job, 1, "no recipient yet"), 0);

    ASSERT_EQ(add_job_recipient(job, "r@x"), 1);
    // Pieces are joined exactly as given, with no line break added: the file ends up as one two.
    ASSERT_EQ(append_job_diagnostic(job, 1, "one "), 1);
    ASSERT_EQ(append_job_diagnostic(job, 1, "two"), 1);
    ASSERT_EQ(get_job_diagnostic_path(job, 1, path), 1);
    EXPECT_EQ(read_file(path), "one two");
    const std::string name = job->recipient_diag;
    // Twelve characters are MD, six generated ones and .QIF, which keeps the name within the 8.3
    // form.
    EXPECT_EQ(name.size(), 12u);
    EXPECT_EQ(name.substr(0, 2), "MD");
    EXPECT_EQ(name.substr(8), ".QIF");
    ASSERT_EQ(close_job(job), 1);
    const std::string text = control_text(job);
    EXPECT_NE(text.find("DI: " + name + "\r\nEA:\r\n"), std::string::npos);

    ASSERT_EQ(open_job(job), 1);
    // Both diagnostic files must go, the recipient's as well as the job's, although no recipient
    // was selected after the reopening.
    ASSERT_EQ(delete_job(job), 1);
    EXPECT_FALSE(file_exists(path_of(name)));
    EXPECT_FALSE(file_exists(path_of(job->diag_name)));
}

// Six threads write 15 diagnostics each, so 90 names must all differ. Every file holds a text
// naming its thread and job, so sharing would show up in the content even if the name check missed
// it.
TEST_F(JobFiles, ThreadsWritingDiagnosticsNeverShareAFile) {
    constexpr int threads = 6, jobs_each = 15;
    std::vector<std::vector<std::string>> names(threads);
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it. Each worker appends only to
        // names[t], and the outer vector is sized beforehand, so the lists need no lock.
        workers.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < jobs_each; ++i) {
                job_record* job = create_job_basic(QUEUE_CORE, "a@x", nullptr);
                // A failed job is skipped here instead of stopping the thread; it is caught after
                // the join, where each list must hold exactly 15 entries.
                if (!job || !add_job_recipient(job, "r@x")) continue;
                std::string mine = "thread " + std::to_string(t) + " job " + std::to_string(i);
                if (append_job_diagnostic(job, 1, mine.c_str())) {
                    names[t].push_back(std::string(job->recipient_diag) + "=" + mine);
                }
                close_job(job);
            }
        });
    }
    go = true;
    for (auto& w : workers) w.join();
    std::set<std::string> seen;
    for (const auto& list : names) {
        EXPECT_EQ(list.size(), static_cast<size_t>(jobs_each));
        for (const std::string& entry : list) {
            std::string name = entry.substr(0, entry.find('='));
            EXPECT_TRUE(seen.insert(name).second) << name << " handed out twice";
            EXPECT_EQ(read_file(path_of(name)), entry.substr(entry.find('=') + 1));
        }
    }
}

}  // namespace
