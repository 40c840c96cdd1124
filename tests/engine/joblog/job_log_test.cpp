/*
 * Tests the job log and the rewriting of addresses, both of which work from the core's settings. A
 * test therefore changes the settings first, hands them over with configure() or core_configure(),
 * and only then calls the code it checks. Log lines are read back as text and compared by column
 * or by fragment.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mailcore/engine/joblog/address_rewrite.h"
#include "mailcore/engine/joblog/job_log.h"
#include "tests/engine/routing/core_fixture.h"

using namespace coretest;

namespace {

class JobLog : public CoreTest {};

TEST_F(JobLog, LinesCarryKindDateJobAndPaddedAddresses) {
    settings.logwidth = 10;
    configure();
    job_record* job = make_job("a@b", {"r@x"}, "Subject: t\r\n\r\nbody\r\n");
    write_log_entry('I', "sender-of-25-characters-x", "bob", job);
    write_log_entry('E', nullptr, "Job killed by Daemon", nullptr);
    std::string log = log_text();
    std::string first = log.substr(0, log.find('\n'));
    std::string second = log.substr(log.find('\n') + 1);
    char job_id[16];
    std::snprintf(job_id, sizeof job_id, "%.8s", job->control_name);
    // "I yyyymmdd hhmm job sender(10) recipient(10) size"
    ASSERT_GE(first.size(), 16u);
    EXPECT_EQ(first.substr(0, 4), "I 20");
    for (int i = 2; i < 10; ++i) EXPECT_TRUE(isdigit(static_cast<unsigned char>(first[i])));
    EXPECT_EQ(first[10], ' ');
    // Sixteen columns come before the job: kind and blank (2), date and blank (9), time and blank
    // (5).
    std::string tail = first.substr(16);
    EXPECT_EQ(tail.substr(0, tail.find(' ')), job_id) << first;
    // The sender is cut to ten characters, and "bob" gets seven blanks to fill its ten. The size
    // 20 counts line ends: 12 for the subject line, 2 for the empty line, 6 for the body.
    EXPECT_NE(first.find(" sender-of- bob        20"), std::string::npos) << first;
    // A null job and a null sender each show as [Unknown]. The second one is padded from nine to
    // ten columns, hence the two blanks after it.
    EXPECT_NE(second.find(" [Unknown] [Unknown]  Job killed by Daemon"), std::string::npos) << second;
    EXPECT_EQ(second[0], 'E');
}

TEST_F(JobLog, NoLogFileWritesNothingAndABadPathIsReported) {
    settings.logfile[0] = '\0';
    configure();
    write_log_entry('I', "a", "b", nullptr);
    EXPECT_FALSE(testsupport::file_exists(dir.file("JOBS.LOG")));
    std::snprintf(settings.logfile, sizeof settings.logfile, "%s", dir.file("NO\\SUCH\\X.LOG").c_str());
    configure();
    write_log_entry('I', "a", "b", nullptr);
    EXPECT_NE(output.find("Error opening logging file."), std::string::npos);
}

TEST_F(JobLog, RewritingQualifiesReplacesAndRelays) {
    std::snprintf(settings.bitnethost, sizeof settings.bitnethost, "%s", "relay.test");
    configure();
    struct Case { std::vector<rewrite_rule> rules; const char* in; const char* out; int size; };
    const std::vector<rewrite_rule> star{{"*", "corp.test"}};
    const std::vector<rewrite_rule> swap{{"old.test", "new.test"}};
    // Under "*" a bare name gets the local host, and a host without a dot gets the rule's domain.
    // A rule with a name replaces only a whole domain, in any case of letters, and leaves source
    // routes and "!" paths alone.
    const Case cases[] = {
        {{}, "bob", "bob", 64},
        {{}, "ann@host.BITNET", "ann%host.BITNET@relay.test", 64},
        {{}, "ann@host.bitnet", "ann@host.bitnet", 20},  // the relay would not fit
        {star, "bob", "bob@mx.local.test", 64},
        {star, "bob@host", "bob@host.corp.test", 64},
        {star, "bob@host.x", "bob@host.x", 64},
        {swap, "bob@OLD.test", "bob@new.test", 64},
        {swap, "bob@old.test.x", "bob@old.test.x", 64},
        {swap, "@old.test:bob@old.test", "@old.test:bob@old.test", 64},
        {swap, "host!bob@old.test", "host!bob@old.test", 64},
        {star, "bob@host", "bob@host.corp", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        core_configure(settings, c.rules.data(), static_cast<int>(c.rules.size()), nullptr, 0);
        char buffer[128] = {};
        std::snprintf(buffer, sizeof buffer, "%s", c.in);
        rewrite_address(buffer, c.size);
        EXPECT_STREQ(buffer, c.out);
        EXPECT_LT(static_cast<int>(std::strlen(buffer)), c.size);
    }
}

}  // namespace
