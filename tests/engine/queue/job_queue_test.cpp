/*
 * Checks how jobs are claimed, scanned, requeued, counted and deleted, through the queue lists as
 * well as the files. Most tests start from make_job, which hands back a closed and so unclaimed
 * job, then claim it with open_job, change it and close it. A deleted job is only marked at first;
 * its record leaves the list in a later purge, which runs at the end of a scan. Purges are spaced
 * by test_seconds, while next-attempt dates are compared with the packed test clock, so a test
 * moves whichever one it depends on.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/queue_lists.h"
#include "mailcore/engine/queue/queue_lock.h"
#include "tests/engine/queue/queue_fixture.h"

using namespace queuetest;
using testsupport::file_exists;

namespace {

class JobQueue : public QueueTest {
protected:
    // A closed job with one ready recipient.
    job_record* make_job(int type, const char* recipient = "r@x",
                         const packed_date* next_attempt = nullptr) {
        job_record* job = create_job_basic(type, "s@x", next_attempt);
        // ASSERT macros need a function returning void, so a failure is recorded here and null
        // goes back for the caller to check.
        EXPECT_NE(job, nullptr);
        if (!job) return nullptr;
        EXPECT_EQ(add_job_recipient(job, recipient), 1);
        EXPECT_EQ(append_job_data_line(job, "Subject: t\r\n\r\nbody\r\n"), 1);
        // Closing gives up the creator's claim. Without it the caller's own open_job would be
        // refused.
        EXPECT_EQ(close_job(job), 1);
        return job;
    }

    // Collects matches in list order. open_queue_scan returns the first match itself and
    // next_queue_job the later ones, so the loop has to start with the former's result.
    std::vector<job_record*> scan_all(int type, int filter) {
        std::vector<job_record*> got;
        queue_scan* scan = nullptr;
        for (job_record* j = open_queue_scan(type, filter, &scan); j; j = next_queue_job(scan)) {
            got.push_back(j);
        }
        // When nothing matched, scan is still null here and there is nothing to end. When
        // something did, ending the scan may also purge deleted jobs, which several tests below
        // rely on.
        end_queue_scan(scan);
        return got;
    }
};

TEST_F(JobQueue, RacingThreadsClaimAJobExactlyOnce) {
    job_record* job = make_job(QUEUE_CORE);
    ASSERT_NE(job, nullptr);
    constexpr int threads = 8;
    for (int round = 0; round < 40; ++round) {
        // Each racer reports in through ready and then spins on go, so all eight are running
        // before the first open_job and really compete.
        std::atomic<int> ready{0}, wins{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> racers;
        for (int t = 0; t < threads; ++t) {
            racers.emplace_back([&] {
                ready++;
                while (!go) std::this_thread::yield();
                // open_job returns 1 to the winner and 0 to the others, so the sum is the number
                // of threads that got the job.
                wins += open_job(job);
            });
        }
        while (ready < threads) std::this_thread::yield();
        go = true;
        for (auto& r : racers) r.join();
        ASSERT_EQ(wins.load(), 1) << "round " << round;
        // The winner was a racer that has already ended, yet the close works from this thread: a
        // claim need not be closed by the thread that took it. Closing also frees the job for the
        // next round.
        ASSERT_EQ(close_job(job), 1);
    }
}

TEST_F(JobQueue, OnlyOneOfManyRacersHoldsAJobAtATime) {
    job_record* job = make_job(QUEUE_CORE);
    ASSERT_NE(job, nullptr);
    std::atomic<int> holders{0}, most{0}, wins{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> racers;
    for (int t = 0; t < 8; ++t) {
        racers.emplace_back([&] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 50; ++i) {
                // A lost race is simply skipped, so the number of wins varies from run to run and
                // the end of the test can only ask for more than none.
                if (open_job(job) != 1) continue;
                int now = ++holders;
                if (now > most) most = now;
                wins++;
                // The count drops before close_job gives up the claim. The other way round, the
                // next winner could raise it to 2 while this thread was still on its way out, and
                // the test would fail for no reason.
                holders--;
                close_job(job);
            }
        });
    }
    go = true;
    for (auto& r : racers) r.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_GT(wins.load(), 0);
}

TEST_F(JobQueue, StatusBitsFollowTheLifeCycle) {
    job_record* job = create_job_basic(QUEUE_OUTGOING, "s@x", nullptr);
    ASSERT_NE(job, nullptr);
    // Both start at -1, a value neither check expects, so the comparisons prove that the call
    // filled them in.
    int32_t type = -1, state = -1;
    // A fresh job is claimed and has its control file open. Closing clears all three bits, and the
    // later open brings back two of them but not JOB_NEW, which marks only the time before the
    // first close.
    EXPECT_EQ(get_job_status(job, &type, &state), int32_t(JOB_NEW | JOB_CLAIMED | JOB_CONTROL_OPEN));
    EXPECT_EQ(type, QUEUE_OUTGOING);
    EXPECT_EQ(state, JOB_READY);
    ASSERT_EQ(add_job_recipient(job, "r@x"), 1);
    ASSERT_EQ(close_job(job), 1);
    EXPECT_EQ(get_job_status(job, nullptr, nullptr), 0);
    ASSERT_EQ(open_job(job), 1);
    EXPECT_EQ(get_job_status(job, nullptr, nullptr), int32_t(JOB_CLAIMED | JOB_CONTROL_OPEN));
    ASSERT_EQ(delete_job(job), 1);
    // Deleting closes the control file but keeps the claim bit beside the deleted one, so the
    // record cannot be claimed or deleted again, as the next two checks show.
    EXPECT_EQ(get_job_status(job, nullptr, nullptr), int32_t(JOB_CLAIMED | JOB_DELETED));
    EXPECT_EQ(delete_job(job), 0) << "already deleted";
    EXPECT_EQ(open_job(job), 0);
}

TEST_F(JobQueue, RequeueOfANewJobDiscardsIt) {
    job_record* job = create_job_basic(QUEUE_CORE, "s@x", nullptr);
    ASSERT_NE(job, nullptr);
    const std::string stem = stem_of(job);
    ASSERT_EQ(add_job_recipient(job, "r@x"), 1);
    ASSERT_EQ(append_job_data_line(job, "x\r\n"), 1);
    // The job was never closed and is still new, so there is no earlier state to go back to:
    // requeueing removes its files and marks it deleted, yet still returns 1.
    EXPECT_EQ(requeue_job(job, 0), 1);
    for (const char* ext : {".QCF", ".QCL", ".QDF", ".QJD"}) {
        EXPECT_FALSE(file_exists(path_of(stem + ext))) << ext;
    }
    EXPECT_TRUE(get_job_status(job, nullptr, nullptr) & JOB_DELETED);
}

TEST_F(JobQueue, RequeueSetsTheNextAttemptAndReadiesUnfinishedRecipients) {
    job_record* job = make_job(QUEUE_CORE);
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(open_job(job), 1);
    ASSERT_NE(next_job_recipient(job, 0, nullptr), nullptr);
    ASSERT_EQ(set_recipient_state(job, RCPT_PENDING, nullptr), 1);
    ASSERT_EQ(requeue_job(job, 0), 1);
    // The next attempt is now plus the 1800-second period: 15:09:26 becomes 15:39:26. The retry
    // field stays 00, since requeueing alone does not count as a retry.
    EXPECT_EQ(first_line(job), "ST: R 260314153926 00 000001 000000 000000");
    // The recipient left pending is ready again, stamped with the present time and not with that
    // of the next attempt.
    EXPECT_NE(control_text(job).find("ES: R 260314150926"), std::string::npos);
    EXPECT_TRUE(scan_all(QUEUE_CORE, 1).empty()) << "not due for another half hour";
    // The clock now equals the next attempt exactly, and filter 1 already finds the job: due means
    // at or after that second.
    advance_clock(1800);
    EXPECT_EQ(scan_all(QUEUE_CORE, 1).size(), 1u);

    ASSERT_EQ(open_job(job), 1);
    // A second argument of 1 fails the job instead of scheduling it, which filter 2 then picks up.
    ASSERT_EQ(requeue_job(job, 1), 1);
    EXPECT_EQ(first_line(job).substr(0, 6), "ST: F ");
    EXPECT_EQ(scan_all(QUEUE_CORE, 2).size(), 1u);
}

TEST_F(JobQueue, TooManyRetriesFailTheJob) {
    job_record* job = make_job(QUEUE_CORE);
    ASSERT_NE(job, nullptr);
    // Counts one retry per session. With a limit of 16 the sixteenth still leaves the job ready
    // and the seventeenth fails it, so the limit is the number of retries allowed, not the first
    // one refused.
    for (int attempt = 1; attempt <= 17; ++attempt) {
        ASSERT_EQ(open_job(job), 1);
        ASSERT_EQ(increment_job_retries(job), 1);
        ASSERT_EQ(close_job(job), 1);
        EXPECT_EQ(job->state, attempt <= 16 ? JOB_READY : JOB_FAILED) << attempt;
    }
    EXPECT_EQ(first_line(job), "ST: F 900101000000 17 000001 000000 000000");
}

TEST_F(JobQueue, RetryDelayStretchesInModeOne) {
    struct delay_case {
        int mode, retries, seconds;
    };
    // Measured in 1800-second periods, mode 0 always gives 1. Mode 1 gives 1 up to 9 retries, 1.5
    // from 10 to 19, 5 at 70 and 7 at 90; 150 retries wait no longer than 90 do.
    const delay_case cases[] = {
        {0, 0, 1800},  {0, 95, 1800},  {1, 0, 1800},   {1, 9, 1800},
        {1, 10, 2700}, {1, 19, 2700},  {1, 70, 9000},  {1, 90, 12600},
        {1, 150, 12600},
    };
    for (const delay_case& c : cases) {
        queue_configure(dir.path().c_str(), 1800, 16, c.mode);
        EXPECT_EQ(retry_delay_seconds(c.retries), c.seconds) << c.mode << "/" << c.retries;
    }
    // Both values are below their minimum: 10 seconds is raised to 60, and 1 retry to 2.
    queue_configure(dir.path().c_str(), 10, 1, 0);
    EXPECT_EQ(retry_delay_seconds(0), 60) << "the period is at least a minute";
    EXPECT_EQ(current_queue_settings().max_retries, 2);
}

TEST_F(JobQueue, ScansWalkCoreThenOutgoingAndApplyTheirFilters) {
    job_record* a = make_job(QUEUE_CORE, "a@x");
    job_record* b = make_job(QUEUE_CORE, "b@x");
    job_record* c = make_job(QUEUE_OUTGOING, "c@x");
    // One second ahead of the clock is the smallest difference that still makes d not yet due.
    packed_date later = test_now;
    add_seconds_to_packed_date(&later, 1);
    job_record* d = make_job(QUEUE_CORE, "d@x", &later);
    ASSERT_TRUE(a && b && c && d);
    // new jobs go to the front of their list
    EXPECT_EQ(scan_all(QUEUE_BOTH, 0), (std::vector<job_record*>{d, b, a, c}));
    EXPECT_EQ(scan_all(QUEUE_OUTGOING, 0), (std::vector<job_record*>{c}));
    EXPECT_EQ(scan_all(QUEUE_CORE, 1), (std::vector<job_record*>{b, a})) << "d is due a second later";
    ASSERT_EQ(open_job(a), 1);
    // One counted retry leaves a ready and due, so filter 1 would still take it. Filter 6 does
    // not, and as d is not due, only b remains.
    ASSERT_EQ(increment_job_retries(a), 1);
    ASSERT_EQ(close_job(a), 1);
    EXPECT_EQ(scan_all(QUEUE_CORE, 6), (std::vector<job_record*>{b}));
    EXPECT_TRUE(scan_all(QUEUE_BOTH, 3).empty());
    EXPECT_TRUE(scan_all(QUEUE_BOTH, 4).empty()) << "unknown filters match nothing";

    // Starts as a non-null dummy so that the null check shows the call really wrote to it.
    queue_scan* scan = reinterpret_cast<queue_scan*>(1);
    EXPECT_EQ(open_queue_scan(QUEUE_BOTH, 3, &scan), nullptr);
    EXPECT_EQ(scan, nullptr) << "no scan is left open when nothing matches";

    ASSERT_EQ(open_job(b), 1);
    ASSERT_EQ(delete_job(b), 1);
    // b is marked but still in the list at this point, so the scan has to pass over it even with
    // filter 0, which takes all other jobs.
    EXPECT_EQ(scan_all(QUEUE_BOTH, 0), (std::vector<job_record*>{d, a, c})) << "deleted jobs never match";
}

TEST_F(JobQueue, JobsChangingBetweenStepsDoNotDisturbAScan) {
    std::vector<job_record*> jobs;
    // New jobs go to the front of the list, so inserting at the front of the vector keeps both in
    // the same order: jobs[0] is the newest and the first one scanned.
    for (int i = 0; i < 5; ++i) jobs.insert(jobs.begin(), make_job(QUEUE_CORE));
    queue_scan* scan = nullptr;
    job_record* first = open_queue_scan(QUEUE_CORE, 0, &scan);
    ASSERT_EQ(first, jobs[0]);
    // The scan is standing on jobs[0], so this deletes the very job it would step to next. The
    // record has to stay linked for the scan to get past it to jobs[2].
    ASSERT_EQ(open_job(jobs[1]), 1);
    ASSERT_EQ(delete_job(jobs[1]), 1);
    job_record* fresh = make_job(QUEUE_CORE);  // at the front, behind the scan
    std::vector<job_record*> rest;
    while (job_record* j = next_queue_job(scan)) rest.push_back(j);
    end_queue_scan(scan);
    EXPECT_EQ(rest, (std::vector<job_record*>{jobs[2], jobs[3], jobs[4]}));
    EXPECT_NE(fresh, nullptr);
}

TEST_F(JobQueue, PurgeWaitsForOpenScansAndForItsMinute) {
    job_record* keep = make_job(QUEUE_CORE);
    job_record* gone = make_job(QUEUE_CORE);
    ASSERT_TRUE(keep && gone);
    ASSERT_EQ(open_job(gone), 1);
    ASSERT_EQ(delete_job(gone), 1);

    // Two scans overlap here, so ending one of them must not purge while the other may still be
    // standing on a record.
    queue_scan *outer = nullptr, *inner = nullptr;
    ASSERT_NE(open_queue_scan(QUEUE_CORE, 0, &outer), nullptr);
    ASSERT_NE(open_queue_scan(QUEUE_CORE, 0, &inner), nullptr);
    end_queue_scan(inner);  // the minute has passed, but outer is open
    EXPECT_NE(get_job_status(gone, nullptr, nullptr), -1);
    // The blocked purge at the end of inner still restarted the minute, so 30 seconds later
    // outer's end does not purge either.
    test_seconds += 30;
    end_queue_scan(outer);  // no scan open, but the last purge time was just taken
    EXPECT_NE(get_job_status(gone, nullptr, nullptr), -1);

    // 30 + 31 makes 61 seconds since inner ended, just past the minute. The scan that follows
    // finds keep, so it really opens, and its end does the purge.
    test_seconds += 31;
    scan_all(QUEUE_CORE, 0);
    EXPECT_EQ(get_job_status(gone, nullptr, nullptr), -1) << "purged";
    EXPECT_EQ(get_job_status(keep, nullptr, nullptr), 0);
}

// A worker that gives a job back and claims it again holds the records, as
// an open scan does.
TEST_F(JobQueue, HeldRecordsAreNotPurgedUntilReleased) {
    job_record* keep = make_job(QUEUE_CORE);  // a scan ends (and purges) only when it found a job
    job_record* gone = make_job(QUEUE_CORE);
    ASSERT_TRUE(keep && gone);
    // Taken before the delete, so the record stays valid even after the time for a purge has come.
    hold_job_records();
    ASSERT_EQ(open_job(gone), 1);
    ASSERT_EQ(delete_job(gone), 1);
    // More than a minute passes, so the time limit no longer protects the record and only the hold
    // can explain why it survives the scan.
    test_seconds += 61;
    scan_all(QUEUE_CORE, 0);
    EXPECT_NE(get_job_status(gone, nullptr, nullptr), -1) << "held";
    release_job_records();
    // The purge held back above may have restarted the minute, as with overlapping scans, so the
    // clock moves on again before the next try.
    test_seconds += 61;
    scan_all(QUEUE_CORE, 0);
    EXPECT_EQ(get_job_status(gone, nullptr, nullptr), -1) << "purged";
}

// Whatever a daemon or an administrator set on a job's files, the delete
// still takes them.
TEST_F(JobQueue, DeleteTakesReadOnlyHiddenFiles) {
    job_record* job = make_job(QUEUE_CORE);
    ASSERT_NE(job, nullptr);
    for (const char* name : {job->control_name, job->data_name}) {
        // Windows refuses to delete a file marked read-only, so delete_job has to get past that
        // attribute for both files to disappear.
        ASSERT_TRUE(SetFileAttributesA(path_of(name).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    }
    EXPECT_EQ(delete_job(job), 1);
    EXPECT_FALSE(file_exists(path_of(job->control_name)));
    EXPECT_FALSE(file_exists(path_of(job->data_name)));
    // The streamed messages[0] is evaluated only when the check fails, that is, when the list has
    // an element to show.
    EXPECT_TRUE(messages.empty()) << messages[0];
}

// A new job costs the same however long the queue is: the jobs already
// listed keep their ordinals, and a purge renumbers the list once.
TEST_F(JobQueue, NewJobsLeaveOrdinalsAloneAndAPurgeRenumbersOnce) {
    // Reads the ordinals from front to back, newest job first. The list is walked without a lock,
    // which works here because no other thread is running.
    auto ordinals = [] {
        std::vector<int32_t> out;
        for (list_node* n = job_list(QUEUE_CORE)->first; n; n = n->next) out.push_back(n->ordinal);
        return out;
    };
    job_record* oldest = make_job(QUEUE_CORE);
    job_record* middle = make_job(QUEUE_CORE);
    ASSERT_TRUE(oldest && middle);
    std::vector<int32_t> before = ordinals();
    job_record* newest = make_job(QUEUE_CORE);
    ASSERT_NE(newest, nullptr);
    std::vector<int32_t> after = ordinals();
    ASSERT_EQ(after.size(), 3u);
    // The first element is the new job's own ordinal and is left out; the rest must equal the
    // earlier list value for value.
    EXPECT_EQ(std::vector<int32_t>(after.begin() + 1, after.end()), before) << "older jobs untouched";
    EXPECT_EQ(job_list(QUEUE_CORE)->count, 3);

    ASSERT_EQ(open_job(middle), 1);
    ASSERT_EQ(delete_job(middle), 1);
    // Past the minute, so the next scan's end removes middle. The two jobs left are then numbered
    // 1 and 2 from the front, and first, last and count must agree with that.
    test_seconds += 61;
    scan_all(QUEUE_CORE, 0);
    EXPECT_EQ(get_job_status(middle, nullptr, nullptr), -1) << "purged";
    EXPECT_EQ(ordinals(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(job_list(QUEUE_CORE)->count, 2);
    EXPECT_EQ(job_list(QUEUE_CORE)->first->data, newest);
    EXPECT_EQ(job_list(QUEUE_CORE)->last->data, oldest);
}

TEST_F(JobQueue, DeleteRespectsOtherThreadsClaims) {
    job_record* job = make_job(QUEUE_CORE);
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(open_job(job), 1);
    int other = -1;
    // While this thread holds the claim, another thread's delete gets 0. Once the job is closed,
    // any thread may delete it without opening it first, as the second attempt shows.
    std::thread([&] { other = delete_job(job); }).join();
    EXPECT_EQ(other, 0);
    ASSERT_EQ(close_job(job), 1);
    // files already gone: deleting still succeeds, quietly
    DeleteFileA(path_of(job->control_name).c_str());
    DeleteFileA(path_of(job->data_name).c_str());
    std::thread([&] { other = delete_job(job); }).join();
    EXPECT_EQ(other, 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(JobQueue, AFailedDeleteIsReportedAndTheJobStillMarked) {
    job_record* job = make_job(QUEUE_CORE);
    ASSERT_NE(job, nullptr);
    // another program holds the data file with sharing denied
    HANDLE held = CreateFileA(path_of(job->data_name).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The result is still 1: the job counts as deleted even though a file stays behind, and the
    // failure is told only through the message.
    EXPECT_EQ(delete_job(job), 1);
    CloseHandle(held);
    EXPECT_TRUE(get_job_status(job, nullptr, nullptr) & JOB_DELETED);
    ASSERT_EQ(messages.size(), 1u);
    // rfind with position 0 can match only at the very start, so this checks the prefix and leaves
    // the error detail after the bracket open.
    EXPECT_EQ(messages[0].rfind("19900/15 Queue: QDF file delete failed (", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(job->data_name), std::string::npos);
}

TEST_F(JobQueue, FindByNameSkipsClaimedJobsAndIgnoresCase) {
    job_record* job = make_job(QUEUE_CORE);
    ASSERT_NE(job, nullptr);
    std::string lower = job->control_name;
    // Turns the generated name to lower case, so the lookup succeeds only if it ignores case.
    for (char& ch : lower) ch = static_cast<char>(tolower(ch));
    EXPECT_EQ(find_job_by_name(lower.c_str()), job);
    ASSERT_EQ(open_job(job), 1);
    EXPECT_EQ(find_job_by_name(job->control_name), nullptr);
    ASSERT_EQ(close_job(job), 1);
    job_record* out = make_job(QUEUE_OUTGOING);
    EXPECT_EQ(find_job_by_name(out->control_name), nullptr) << "only the core list is searched";
}

TEST_F(JobQueue, CountsCoverBothListsByState) {
    queue_counts counts{};
    // size tells the callee how large the caller's structure is. 35 is one byte short of the 36
    // accepted below, so the call must return -1 and leave the marker value 77 alone.
    counts.size = 35;
    counts.core_jobs = 77;
    EXPECT_EQ(count_queue_jobs(&counts), -1);
    EXPECT_EQ(counts.core_jobs, 77u) << "nothing filled";

    packed_date later = test_now;
    add_seconds_to_packed_date(&later, 600);
    make_job(QUEUE_CORE);
    make_job(QUEUE_CORE, "r@x", &later);
    // Together with the two above, this gives the core list one job of each kind: one due, one
    // waiting ten minutes and one failed, which falls under core_other.
    job_record* failed = make_job(QUEUE_CORE);
    ASSERT_EQ(open_job(failed), 1);
    ASSERT_EQ(requeue_job(failed, 1), 1);
    make_job(QUEUE_OUTGOING);
    job_record* deleted = make_job(QUEUE_OUTGOING);
    ASSERT_EQ(delete_job(deleted), 1);

    counts.size = 36;
    ASSERT_EQ(count_queue_jobs(&counts), 1);
    EXPECT_EQ(counts.core_jobs, 3u);
    EXPECT_EQ(counts.outgoing_jobs, 2u) << "deleted jobs count too";
    EXPECT_EQ(counts.core_due, 1u);
    EXPECT_EQ(counts.core_waiting, 1u);
    EXPECT_EQ(counts.core_other, 1u);
    // The deleted job counts here too. Deletion sets a status bit and leaves the job's state ready
    // and its date in the past, so it still looks due.
    EXPECT_EQ(counts.outgoing_due, 2u);
}

TEST_F(JobQueue, PerQueueLocksAreIndependentOfTheQueueLock) {
    // Held by this thread while another one creates, claims and closes a core job. If any of those
    // steps needed this lock, the join would never return, so a failure would show as a hang and
    // not as a failed check.
    lock_queue(QUEUE_CORE);
    int opened = -1;
    job_record* job = nullptr;
    std::thread([&] {
        job = make_job(QUEUE_CORE);
        // Taken while the core lock is held elsewhere, which works only if each queue has a lock
        // of its own.
        lock_queue(QUEUE_OUTGOING);  // not the core one
        unlock_queue(QUEUE_OUTGOING);
        opened = job ? open_job(job) : 0;
        if (opened) close_job(job);
    }).join();
    unlock_queue(QUEUE_CORE);
    EXPECT_EQ(opened, 1);
}

}  // namespace
