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

// A job's lines share one opening of the log; its name is still followed
// line by line, and the file is free again when the job ends.
TEST_F(Reports, LinesOfOneJobShareTheLogAndFollowItsName) {
    {
        TJobLogScope job;
        set_now(2025, 3, 31, 23, 59, 59, 500);
        WriteLog(settings, ' ', "MA000009", "first");
        WriteLog(settings, ' ', "MA000009", "second");
        set_now(2025, 4, 1, 0, 0, 0, 100);
        WriteLog(settings, '_', "MA000009", "Done.");
        {
            TJobLogScope inner;  // a job inside a job keeps its own opening
            WriteLog(settings, 'D', "MA000010", "nested");
        }
        WriteLog(settings, '_', "MA000009", "after");
        EXPECT_EQ(data("sk2503.log"),
                  "  20250331 235959.500 MA000009 first\r\n  20250331 235959.500 MA000009 second\r\n");
    }
    EXPECT_EQ(data("sk2504.log"),
              "_ 20250401 000000.100 MA000009 Done.\r\nD 20250401 000000.100 MA000010 nested\r\n"
              "_ 20250401 000000.100 MA000009 after\r\n");
    for (const char* name : {"sk2503.log", "sk2504.log"}) {
        HANDLE alone = CreateFileA(dir.file(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(alone, INVALID_HANDLE_VALUE) << name << " is still open";
        if (alone != INVALID_HANDLE_VALUE) CloseHandle(alone);
    }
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
    WritePendingStatistics();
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
    WritePendingStatistics();
    const std::string text = data("spamstat.txt");
    EXPECT_NE(text.find("all=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("blockedpercent=100.00%\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("spampercent=0.00%\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("virus"), std::string::npos) << text;
}

// The core judges jobs on several threads at once; every count must arrive,
// though most reach the files only when the gathered counts are written.
TEST_F(Reports, CountsFromConcurrentJobsAreAllKept) {
    set_now(2025, 1, 2, 3, 4, 5);
    std::vector<std::thread> jobs;
    for (int t = 0; t < 6; ++t)
        jobs.emplace_back([this] {
            for (int i = 0; i < 20; ++i) CountEvent(settings, seSpam);
        });
    for (auto& j : jobs) j.join();
    WritePendingStatistics();
    const std::string text = data("spamstat.txt");
    EXPECT_NE(text.find("spam=120\r\n"), std::string::npos) << text;
    EXPECT_NE(data("spamstt2.txt").find("spam=120\r\n"), std::string::npos);
}

// Counts gathered in memory are added to what the file holds when they are
// written (another program may have changed it), and a table line takes the
// gathered counts with it.
TEST_F(Reports, GatheredCountsAddToTheFileAsItIsThen) {
    set_now(2025, 1, 2, 3, 4, 5);
    testsupport::write_file(dir.file("spamstat.txt"), "[stat]\r\nfrom=2020-01-01 00:00:00\r\nspam=40\r\nnospam=2\r\n");
    WritePendingStatistics();  // so the counts below gather rather than go out at once
    CountEvent(settings, seSpam);
    CountEvent(settings, seNoSpam);
    CountEvent(settings, seSpam);
    WritePendingStatistics();
    const std::string text = data("spamstat.txt");
    EXPECT_NE(text.find("from=2020-01-01 00:00:00\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("spam=42\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("nospam=3\r\n"), std::string::npos) << text;

    CreateDatabases(settings);
    CountEvent(settings, seVirus);
    EXPECT_TRUE(AppendStatCsv(settings));
    const std::string table = data("spamstat.csv");
    EXPECT_NE(table.find(";4;2;1;0;0;1;0;0;"), std::string::npos) << "the period's gathered virus count\n" << table;
    WritePendingStatistics();
    EXPECT_FALSE(testsupport::file_exists(dir.file("spamstt2.txt"))) << "nothing left to start the next period";
}

TEST_F(Reports, AStatisticsFileThatCannotBeWrittenThrows) {
    settings.bayDataDir = dir.file("no-such-folder") + "\\";
    EXPECT_THROW(
        {
            CountEvent(settings, seSpam);
            WritePendingStatistics();
        },
        std::exception);
    // Its counts are gone with the failure: later writes do not fail on them.
    settings.bayDataDir = dir.path() + "\\";
    CountEvent(settings, seSpam);
    EXPECT_NO_THROW(WritePendingStatistics());
}

// The flag file is kept in memory while its write time and size stay as
// they were; a change by another program is read at the next question.
TEST_F(Reports, AChangedFlagFileIsReadAgain) {
    settings.CleanTime = 3;
    const std::string flags = dir.file("skorvel.flg");
    set_now(2025, 6, 10, 14, 0, 0);
    EXPECT_TRUE(CleaningDue(settings));
    ASSERT_TRUE(testsupport::set_written_on(flags, 1));  // old enough for its write time to be trusted
    EXPECT_FALSE(CleaningDue(settings));
    EXPECT_FALSE(CleaningDue(settings));
    testsupport::write_file(flags, "[flags]\r\nnextclean=2025-06-10 13:00:00\r\n");
    ASSERT_TRUE(testsupport::set_written_on(flags, 2));
    EXPECT_TRUE(CleaningDue(settings)) << "the earlier cleaning time another program wrote";
    EXPECT_FALSE(CleaningDue(settings));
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
