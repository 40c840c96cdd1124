#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/database/spam_databases.h"
#include "antispam/report/banner.h"
#include "antispam/report/daemon_clock.h"
#include "antispam/report/schedule_flags.h"
#include "antispam/report/spam_log.h"
#include "antispam/report/spam_statistics.h"
#include "tests/support/test_support.h"

namespace {

using namespace skorvel;

SYSTEMTIME fake_now{};
SYSTEMTIME fake_clock() { return fake_now; }

void set_now(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms = 0) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    fake_now = FromMillis(ToMillis(t));  // with its weekday
    fake_now.wMilliseconds = ms;
}

class Reports : public ::testing::Test {
protected:
    void SetUp() override {
        SetClockSource(fake_clock);
        SetDatabaseSizes(0, 0);
        SetBanner("Skorvel 1.2.3");
        settings.bayDataDir = dir.path() + "\\";
        settings.LogFile = dir.file("sk~Y~M.log");
    }
    void TearDown() override { SetClockSource(nullptr); }

    std::string data(const std::string& name) { return testsupport::read_file(dir.file(name)); }

    testsupport::ScratchDir dir;
    TSkorvelSettings settings;
};

TEST(LogNames, WeekNumbersAndDateCodes) {
    // 2026 begins on a Thursday: 1 January is week 0, the Monday after week 1.
    set_now(2026, 1, 1, 12, 0, 0);
    EXPECT_EQ(WeekOfYear(fake_now), 0);
    set_now(2026, 1, 4, 23, 59, 59);
    EXPECT_EQ(WeekOfYear(fake_now), 0);
    set_now(2026, 1, 5, 0, 0, 0);
    EXPECT_EQ(WeekOfYear(fake_now), 1);
    // 2024 begins on a Monday: still week 0 for its first seven days.
    set_now(2024, 1, 7, 8, 0, 0);
    EXPECT_EQ(WeekOfYear(fake_now), 0);
    set_now(2024, 1, 8, 8, 0, 0);
    EXPECT_EQ(WeekOfYear(fake_now), 1);

    set_now(2025, 3, 9, 10, 0, 0);
    EXPECT_EQ(ExpandLogFileName("C:\\logs\\sk~Y~M.log", fake_now), "C:\\logs\\sk2503.log");
    EXPECT_EQ(ExpandLogFileName("d~D-w~W-~Y~Y", fake_now), "d09-w09-2525");
}

TEST_F(Reports, LogLinesAppendWithTimeAndJob) {
    set_now(2025, 3, 14, 9, 5, 7, 42);
    WriteLog(settings, 'S', "MA000001", "Start");
    set_now(2025, 3, 14, 9, 5, 8, 999);
    WriteLog(settings, ' ', "MA000001", "plain report");
    set_now(2025, 4, 1, 0, 0, 0, 0);
    WriteLog(settings, '!', "MA000002", "next month");
    EXPECT_EQ(data("sk2503.log"),
              "S 20250314 090507.042 MA000001 Start\r\n"
              "  20250314 090508.999 MA000001 plain report\r\n");
    EXPECT_EQ(data("sk2504.log"), "! 20250401 000000.000 MA000002 next month\r\n");
    // A log that cannot be opened loses its line and nothing else happens.
    settings.LogFile = dir.file("missing-folder\\sk.log");
    WriteLog(settings, 'E', "MA000003", "lost");
    EXPECT_FALSE(testsupport::file_exists(settings.LogFile));
}

TEST_F(Reports, StatisticsFilesAfterAScriptedDay) {
    CreateDatabases(settings);
    set_now(2025, 3, 14, 9, 30, 0);
    // The first table line is due at once on a new installation.
    EXPECT_TRUE(AppendStatCsv(settings));
    EXPECT_FALSE(AppendStatCsv(settings));  // and the next one only in an hour

    set_now(2025, 3, 14, 9, 40, 0);
    for (TStatEvent e : {seSpam, seSpam, seNoSpam, seBlockedSpam, seWhitelisted, seNoSpam, seVirus, seMissedSpam})
        CountEvent(settings, e);
    EXPECT_EQ(data("spamstat.txt"), testsupport::read_file(testsupport::data_path("spamstat.txt")));
    EXPECT_EQ(data("spamstt2.txt"), data("spamstat.txt"));

    {
        auto white = OpenWhiteDb(settings);
        ListAdd(*white, lkWhite, "friend@example.com");
        auto words = OpenWordsDb(settings);
        TQuickHashStrings bag;
        bag.BagAdd("hello")->spamCount = 1;
        StoreTokens(bag, *words);
    }
    set_now(2025, 3, 14, 10, 0, 1);
    EXPECT_TRUE(AppendStatCsv(settings));
    EXPECT_FALSE(testsupport::file_exists(dir.file("spamstt2.txt")));  // the next period starts at zero
    set_now(2025, 3, 14, 11, 2, 0);
    CountEvent(settings, seFalsePositive);
    EXPECT_TRUE(AppendStatCsv(settings));
    EXPECT_EQ(data("spamstat.csv"), testsupport::read_file(testsupport::data_path("spamstat.csv")));
    // The running totals go on and now show the counted database sizes.
    EXPECT_EQ(data("spamstat.txt"), testsupport::read_file(testsupport::data_path("spamstat-later.txt")));
}

TEST_F(Reports, BlockedPercentWithoutSpamDividesByOne) {
    set_now(2025, 1, 2, 3, 4, 5);
    CountEvent(settings, seBlockedSpam);
    const std::string text = data("spamstat.txt");
    EXPECT_NE(text.find("all=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("blockedpercent=100.00%\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("spampercent=0.00%\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("virus"), std::string::npos) << text;
}

// The core judges jobs on several threads at once; every count must arrive.
TEST_F(Reports, CountsFromConcurrentJobsAreAllKept) {
    set_now(2025, 1, 2, 3, 4, 5);
    std::vector<std::thread> jobs;
    for (int t = 0; t < 6; ++t)
        jobs.emplace_back([this] {
            for (int i = 0; i < 20; ++i) CountEvent(settings, seSpam);
        });
    for (auto& j : jobs) j.join();
    const std::string text = data("spamstat.txt");
    EXPECT_NE(text.find("spam=120\r\n"), std::string::npos) << text;
    EXPECT_NE(data("spamstt2.txt").find("spam=120\r\n"), std::string::npos);
}

TEST_F(Reports, AStatisticsFileThatCannotBeWrittenThrows) {
    settings.bayDataDir = dir.file("no-such-folder") + "\\";
    EXPECT_THROW(CountEvent(settings, seSpam), std::exception);
}

TEST_F(Reports, CleaningFallsDueOncePerDayAtTheCleanHour) {
    settings.CleanTime = 3;
    set_now(2025, 6, 10, 14, 0, 0);
    EXPECT_TRUE(CleaningDue(settings));  // no flag file: due now
    EXPECT_FALSE(CleaningDue(settings));
    set_now(2025, 6, 11, 2, 59, 59);
    EXPECT_FALSE(CleaningDue(settings));
    set_now(2025, 6, 11, 3, 0, 0);
    EXPECT_TRUE(CleaningDue(settings));
    EXPECT_FALSE(CleaningDue(settings));
    set_now(2025, 6, 11, 23, 0, 0);
    EXPECT_FALSE(CleaningDue(settings));
    EXPECT_NE(data("skorvel.flg").find("nextclean=2025-06-12 03:00:00\r\n"), std::string::npos) << data("skorvel.flg");

    // Deleting the flag file makes both due at once.
    ASSERT_TRUE(DeleteFileA(dir.file("skorvel.flg").c_str()));
    EXPECT_TRUE(StatDue(settings));
    EXPECT_TRUE(CleaningDue(settings));
}

TEST_F(Reports, CleanTimeOutOfRangeUsesTheDefaultHour) {
    for (int bad : {-1, 24, 99}) {
        settings.CleanTime = bad;
        DeleteFileA(dir.file("skorvel.flg").c_str());
        set_now(2025, 6, 10, 8, 0, 0);
        EXPECT_TRUE(CleaningDue(settings)) << bad;
        set_now(2025, 6, 11, 19, 59, 0);
        EXPECT_FALSE(CleaningDue(settings)) << bad;
        set_now(2025, 6, 11, 20, 0, 0);
        EXPECT_TRUE(CleaningDue(settings)) << bad;
    }
}

TEST_F(Reports, AnUnreadableFlagCountsAsNow) {
    ASSERT_TRUE(testsupport::write_file(dir.file("skorvel.flg"),
                                        "[flags]\r\nnextclean=tomorrow\r\nnextstat=2099-01-01 00:00:00\r\n"));
    set_now(2025, 6, 10, 8, 0, 0);
    EXPECT_TRUE(CleaningDue(settings));
    EXPECT_FALSE(StatDue(settings));
    settings.StatRate = 6;
    ASSERT_TRUE(testsupport::write_file(dir.file("skorvel.flg"), "[flags]\r\n"));
    set_now(2025, 6, 10, 8, 45, 0);
    EXPECT_TRUE(StatDue(settings));
    EXPECT_NE(data("skorvel.flg").find("nextstat=2025-06-10 14:00:00\r\n"), std::string::npos) << data("skorvel.flg");
}

}  // namespace
