/*
 * Routes complete jobs through route_job and checks what they leave behind: mailbox files,
 * outgoing jobs, recipient states, log lines, console output and counters. A test creates a closed
 * job with make_job, lets route open and process it, and then opens it again to read its
 * recipients. Delivery, address lookup and aliases come from the fixture's hooks, so results
 * follow from the names in the addresses and from the two tables a test fills. Tests that route
 * several jobs clear the collected output or tell the rounds apart by counters, which add up over
 * the whole test.
 */
#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/routing/route_job.h"
#include "tests/engine/routing/core_fixture.h"

using namespace coretest;

namespace {

// The blank line ends the headers. A local delivery has to reproduce this text byte for byte.
const char* kMessage = "From: Ann <ann@far.test>\r\nSubject: hi\r\n\r\nbody\r\n";

class RouteJob : public CoreTest {
protected:
    // Routes the job as a worker does; returns route_job's result.
    int route(job_record* job) {
        // route_job expects an open job. After result 0 the job is still open and is closed and
        // released here; after another result it is left alone, and tests then go by its status.
        EXPECT_EQ(open_job(job), 1);
        int result = route_job(job, nullptr);
        if (result == 0) {
            close_job(job);
            release_job(job);
        }
        return result;
    }
    int count(const std::string& text, const std::string& what) {
        int n = 0;
        // Moves on by one character after a hit, so overlapping hits count too.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

// The two recipients differ in case alone and are one user: a single file is written and counted,
// yet both entries end as complete, so that neither is tried again.
TEST_F(RouteJob, LocalRecipientIsDeliveredOnceAndLogged) {
    job_record* job = make_job("ann@far.test", {"bob@local.test", "BOB@local.test"}, kMessage);
    EXPECT_EQ(route(job), 0);
    ASSERT_EQ(mailbox("bob").size(), 1u);
    EXPECT_EQ(mailbox("bob")[0], kMessage);
    ASSERT_EQ(open_job(job), 1);
    auto rcpts = recipients_of(job);
    EXPECT_EQ(rcpts.size(), 2u);
    for (auto& r : rcpts) EXPECT_EQ(r.second, RCPT_COMPLETE) << r.first;
    close_job(job);
    EXPECT_EQ(core_counter_value(CTR_DELIVERED_LOCALLY), 1);
    std::string log = log_text();
    // Local deliveries are logged with the letter I, recipients sent off the server with O.
    EXPECT_EQ(log.substr(0, 2), "I ");
    EXPECT_NE(log.find("ann@far.test"), std::string::npos);
    EXPECT_NE(log.find(" bob "), std::string::npos);
    EXPECT_NE(output.find("To: bob@local.test (local) -OK"), std::string::npos);
}

TEST_F(RouteJob, MissingSenderFailsUnlessGullible) {
    // The same job without a sender is routed under both settings. With 0 it fails as a whole and
    // route_job returns 1; with 1 the complaint is still printed, but the message is delivered.
    for (int gullible : {0, 1}) {
        SCOPED_TRACE(gullible);
        settings.gullible = gullible;
        configure();
        job_record* job = make_job("", {"bob@local.test"}, "Subject: no sender\r\n\r\nx\r\n");
        int result = route(job);
        EXPECT_NE(output.find("Job has invalid or missing sender information."), std::string::npos);
        if (gullible) {
            EXPECT_EQ(result, 0);
        } else {
            EXPECT_EQ(result, 1);
            int32_t state = -1;
            get_job_status(job, nullptr, &state);
            EXPECT_EQ(state, JOB_FAILED);
        }
        // Otherwise the complaint from the first round would satisfy the search in the second.
        output.clear();
    }
    // One file from the gullible round alone, but two counts, because the missing sender is
    // counted in both rounds.
    EXPECT_EQ(mailbox("bob").size(), 1u);
    EXPECT_EQ(core_counter_value(CTR_INVALID_FROM), 2);
}

// Notices and bounces come from the null sender, with or without a name.
TEST_F(RouteJob, NullSenderIsASender) {
    // With this setting a job without a sender fails, so result 0 below proves that "<>" is taken
    // as a sender.
    settings.gullible = 0;
    configure();
    for (const char* sender : {"<>", "Mail Delivery System <>"}) {
        job_record* job = make_job(sender, {"bob@local.test"}, "Subject: notice\r\n\r\nx\r\n");
        EXPECT_EQ(route(job), 0) << sender;
        EXPECT_EQ(output.find("missing sender"), std::string::npos) << output;
        close_job(job);
        output.clear();
    }
    EXPECT_EQ(mailbox("bob").size(), 2u);
}

TEST_F(RouteJob, NonLocalRecipientsShareOneOutgoingJob) {
    // The Return-Path must not travel on, and the missing Message-ID has to be supplied.
    const std::string message =
        "Return-Path: <x@y>\r\nFrom: ann@local.test\r\nSubject: s\r\n\r\nbody\r\n";
    job_record* job = make_job("ann@local.test", {"a@far.test", "b@far.test", "c@other.test"},
                               message);
    EXPECT_EQ(route(job), 0);
    auto out = jobs_of(QUEUE_OUTGOING);
    // Three recipients in two domains still give a single job, which holds them in their original
    // order.
    ASSERT_EQ(out.size(), 1u) << output;
    ASSERT_EQ(open_job(out[0]), 1);
    auto rcpts = recipients_of(out[0]);
    ASSERT_EQ(rcpts.size(), 3u);
    EXPECT_EQ(rcpts[2].first, "c@other.test");
    std::string data = data_of(out[0]);
    job_info info{};
    get_job_info(out[0], &info);
    EXPECT_STREQ(info.sender, "ann@local.test");
    close_job(out[0]);
    // The server's own Received line must be the very first line of the outgoing data.
    EXPECT_EQ(data.rfind("Received: from spooler by mx.local.test (Tolvane/32 v1.0); ", 0), 0u);
    EXPECT_EQ(count(data, "Received:"), 1);
    EXPECT_EQ(count(data, "Return-Path"), 0);
    EXPECT_EQ(count(data, "Message-ID: <"), 1);
    // The generated Message-ID goes in after the last existing header and before the blank line,
    // and its right-hand side is the configured myname.
    EXPECT_NE(data.find("Subject: s\r\nMessage-ID: <"), std::string::npos) << data;
    EXPECT_NE(data.find("@mx.local.test>\r\n\r\nbody\r\n"), std::string::npos) << data;
    ASSERT_EQ(open_job(job), 1);
    for (auto& r : recipients_of(job)) EXPECT_EQ(r.second, RCPT_COMPLETE);
    close_job(job);
    // One log line and one count for each of the three recipients, although they share a job.
    EXPECT_EQ(count(log_text(), "O "), 3);
    EXPECT_EQ(core_counter_value(CTR_ROUTED_OFF_SERVER), 3);
}

// A message that already has an identifier keeps it and gets no second one.
TEST_F(RouteJob, MessageIdIsKept) {
    job_record* job = make_job("ann@local.test", {"a@far.test"},
                               "Message-ID: <keep@x>\r\nSubject: s\r\n\r\nb\r\n");
    route(job);
    auto out = jobs_of(QUEUE_OUTGOING);
    ASSERT_EQ(out.size(), 1u);
    open_job(out[0]);
    std::string data = data_of(out[0]);
    close_job(out[0]);
    EXPECT_EQ(count(data, "Message-ID"), 1);
    EXPECT_NE(data.find("Message-ID: <keep@x>"), std::string::npos);
}

// Too many hops and an alias chain that never ends are loops: the recipient
// fails with a diagnostic that says so, and nothing leaves the server.
TEST_F(RouteJob, LoopsFailTheRecipient) {
    std::string looped;
    // Received lines stand for the hops so far, and 31 of them are enough to be taken as a loop.
    for (int i = 0; i < 31; ++i) looped += "Received: from a by b; date\r\n";
    looped += "Subject: s\r\n\r\nb\r\n";
    // Each address leads to the other, so following the aliases never arrives at a final one.
    aliases["x@far.test"] = "y@far.test";
    aliases["y@far.test"] = "x@far.test";
    struct Case { const char* recipient; std::string message; const char* diagnostic; };
    for (const Case& c : {Case{"a@far.test", looped, "Message loop detected - message discarded."},
                          Case{"x@far.test", std::string(kMessage), "Message loop detected - alias recursion"}}) {
        SCOPED_TRACE(c.recipient);
        job_record* job = make_job("ann@local.test", {c.recipient}, c.message);
        // The loop is the recipient's failure and not the job's, so routing itself still ends with
        // 0.
        EXPECT_EQ(route(job), 0);
        EXPECT_TRUE(jobs_of(QUEUE_OUTGOING).empty());
        ASSERT_EQ(open_job(job), 1);
        auto rcpts = recipients_of(job);
        ASSERT_EQ(rcpts.size(), 1u);
        EXPECT_EQ(rcpts[0].second, RCPT_FAILED);
        char path[260];
        ASSERT_EQ(get_job_diagnostic_path(job, 1, path), 1);
        EXPECT_NE(testsupport::read_file(path).find(c.diagnostic), std::string::npos);
        close_job(job);
    }
    // The first case alone counts here; alias recursion is not a matter of hops.
    EXPECT_EQ(core_counter_value(CTR_TOO_MANY_HOPS), 1);
    EXPECT_NE(log_text().find("Message loop detected"), std::string::npos);
}

TEST_F(RouteJob, DeferredAndFailedRecipientsBesideDeliveredOnes) {
    // The hook's -2 means try again later and its -1 a final refusal. Together with bob, who is
    // delivered, and the unknown and later addresses from standin_classify, one job covers five
    // outcomes.
    delivery_results["busy"] = -2;
    delivery_results["full"] = -1;
    job_record* job = make_job("ann@far.test",
                               {"bob@local.test", "busy@local.test", "full@local.test",
                                "unknown@local.test", "later@local.test"},
                               kMessage);
    EXPECT_EQ(route(job), 0);
    ASSERT_EQ(open_job(job), 1);
    auto rcpts = recipients_of(job);
    close_job(job);
    ASSERT_EQ(rcpts.size(), 5u);
    EXPECT_EQ(rcpts[0].second, RCPT_COMPLETE);
    // A deferred recipient stays ready, to be tried in a later run, while a failed one is
    // finished. The unclassified later address at index 4 is handled like the busy mailbox.
    EXPECT_EQ(rcpts[1].second, RCPT_READY);
    EXPECT_EQ(rcpts[2].second, RCPT_FAILED);
    EXPECT_EQ(rcpts[3].second, RCPT_FAILED);
    EXPECT_EQ(rcpts[4].second, RCPT_READY);
    int32_t state = -1;
    get_job_status(job, nullptr, &state);
    // Two recipients are still open, so the job as a whole returns to ready, and its next date is
    // moved ahead.
    EXPECT_EQ(state, JOB_READY);
    packed_date now, next;
    // The current time is taken after routing, so a next date that merely repeated the time of
    // routing would not pass.
    get_packed_date(&now);
    get_job_dates(job, nullptr, &next);
    EXPECT_GT(compare_packed_dates(&next, &now), 0);
    EXPECT_NE(output.find("Recipient unknown@local.test unknown"), std::string::npos);
    EXPECT_NE(output.find("* Delivery failed - 'Mailbox full'."), std::string::npos);
    // Busy alone counts as a local deferral, and unknown alone as an invalid recipient: neither
    // the later address nor the full mailbox adds to these counters.
    EXPECT_EQ(core_counter_value(CTR_LOCAL_DEFERRED), 1);
    EXPECT_EQ(core_counter_value(CTR_INVALID_LOCAL_RECIPIENT), 1);
}

// Hooks are plain function pointers, which a lambda can become only without captures; the verdicts
// therefore reach them through these variables.
int daemon_verdict = 0;
int rule_verdict = 0;
int policy_calls = 0;

TEST_F(RouteJob, StagesKillOrDeferTheJob) {
    routing_hooks hooks = standin_hooks();
    hooks.run_global_daemons = [](job_record*) { return daemon_verdict; };
    hooks.run_global_rules = [](job_record*) { return rule_verdict; };
    // Reports that there are no policy tasks, so the hook after it must not be reached. Its count
    // is checked at the end.
    hooks.policy_tasks_exist = [] { return 0; };
    hooks.run_policy_tasks = [](job_record*, int) { ++policy_calls; return -1; };
    set_routing_hooks(hooks);
    struct Case { int daemon, rule; int result; const char* text; };
    // Verdict 1 from either stage kills the job, 2 from the daemons defers it, and 0 from both
    // lets it through to delivery.
    for (const Case& c : {Case{1, 0, -1, "Job killed by Daemon"}, Case{2, 0, JOB_READY, nullptr},
                          Case{0, 1, -1, "Job killed by filtering rule"},
                          Case{0, 0, JOB_READY, nullptr}}) {
        daemon_verdict = c.daemon;
        rule_verdict = c.rule;
        job_record* job = make_job("ann@far.test", {"bob@local.test"}, kMessage);
        int routed = route(job);
        int32_t state = -1;
        int32_t status = get_job_status(job, nullptr, &state);
        if (c.result < 0) {
            EXPECT_EQ(routed, 1);
            // A killed job may be gone, which gives a negative status, or still be present with
            // its deleted flag set; both are accepted.
            EXPECT_TRUE(status < 0 || (status & JOB_DELETED));
            EXPECT_NE(log_text().find(c.text), std::string::npos);
        } else if (c.daemon == 2) {
            // Deferral also returns 1, like a kill, and is told apart by the job's state, which is
            // still ready.
            EXPECT_EQ(routed, 1);
            EXPECT_EQ(state, JOB_READY);
        } else {
            EXPECT_EQ(routed, 0);
            ASSERT_EQ(open_job(job), 1);
            // No policy has run, so the job must not be marked as having passed them.
            EXPECT_EQ(get_job_flags(job) & JF_POLICIES_DONE, 0u);
            close_job(job);
        }
    }
    EXPECT_EQ(policy_calls, 0);
    // Of the four cases the last alone reaches the mailbox.
    EXPECT_EQ(mailbox("bob").size(), 1u);
    EXPECT_EQ(core_counter_value(CTR_KILLED_BY_DAEMONS), 1);
    EXPECT_EQ(core_counter_value(CTR_DEFERRED_BY_DAEMONS), 1);
}

}  // namespace
