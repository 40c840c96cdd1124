/*
 * Writes small ini files into a scratch directory and compares what ReadSettings makes of them
 * with the expected values; the other direction goes through WriteSettings and a look at the raw
 * text of the file. A TCoreFacts carries the directory in, and the name passed beside it picks the
 * file: an empty name leads to skorvel.ini, "spamfilter" to spamfilter.ini. Every test makes its
 * own scratch directory.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "antispam/settings/skorvel_settings.h"
#include "tests/support/test_support.h"

namespace {

using namespace skorvel;

TEST(SkorvelSettings, MissingSectionsGiveTheDefaults) {
    testsupport::ScratchDir dir("ini");
    testsupport::write_file(dir.file("skorvel.ini"), "[skorvel]\r\nEnabled=1\r\nCleanTime=x\r\n");
    TCoreFacts core{dir.path(), "", false};
    TSkorvelSettings s = ReadSettings(core, "");
    EXPECT_TRUE(s.Enabled);
    EXPECT_EQ(s.CleanTime, 20);  // unreadable: default
    EXPECT_EQ(s.bayNoSpamBoost, 2);
    EXPECT_EQ(s.bayClasifyMaxTokens, 25);
    EXPECT_EQ(s.bayMaxCorrCnt, 50);
    // Probabilities are whole percents in the file and fractions in memory, so this default equals
    // a file value of 40.
    EXPECT_DOUBLE_EQ(s.bayUnknownProb, 0.40);
    EXPECT_DOUBLE_EQ(s.baySpamProb, 0.80);
    EXPECT_EQ(s.bayOldDays, 30);
    EXPECT_EQ(s.bayExpire, 180);
    EXPECT_EQ(s.bayWhiteOldDays, 30);
    EXPECT_TRUE(s.bayForcedWrites);
    EXPECT_EQ(s.CustomHeaders, "");
    EXPECT_EQ(s.bayMaxLength, 8192);
    EXPECT_EQ(s.bayMinTokenLength, 3);
    EXPECT_EQ(s.bayMaxTokenLength, 20);
    EXPECT_EQ(s.bayDataDir, dir.path() + "\\");
    EXPECT_EQ(s.DefaultQueue, dir.path() + "\\QUEUE");
}

// A value that is no usable number gives the key's default, never a value
// cut to fit; a data directory gets its closing backslash.
TEST(SkorvelSettings, UnusableNumbersAndDirectoriesFallBack) {
    struct setting_case {
        const char* lines;
        int boost, maxTokens, cleanTime;
        double unknown, spam;
        const char* dataDir;  // relative to the base directory; empty: the base directory
    };
    // Each row lists all six expected settings, so a bad key must also leave the others alone.
    // Percents 0 and 100 are still usable, -1 and 101 are not. 4294967303 is 2^32 + 7: a reader
    // that kept only the low 32 bits would give 7 instead of the default 20.
    const setting_case cases[] = {
        {"[bayDynamic]\r\nbayNoSpamBoost=-1\r\n", 2, 25, 20, 0.40, 0.80, ""},
        {"[bayDynamic]\r\nbayNoSpamBoost=0\r\n", 0, 25, 20, 0.40, 0.80, ""},
        {"[bayDynamic]\r\nbayClasifyMaxTokens=99999999999\r\n", 2, 25, 20, 0.40, 0.80, ""},
        {"[bayDynamic]\r\nbayClasifyMaxTokens=-99999999999\r\n", 2, 25, 20, 0.40, 0.80, ""},
        {"[bayDynamic]\r\nbayClasifyMaxTokens= 40 \r\n", 2, 40, 20, 0.40, 0.80, ""},
        {"[bayDynamic]\r\nbayUnknownProb=101\r\nbaySpamProb=-1\r\n", 2, 25, 20, 0.40, 0.80, ""},
        {"[bayDynamic]\r\nbayUnknownProb=0\r\nbaySpamProb=100\r\n", 2, 25, 20, 0.0, 1.0, ""},
        {"[skorvel]\r\nCleanTime=7x\r\nbayDataDir=\r\n", 2, 25, 20, 0.40, 0.80, ""},
        {"[skorvel]\r\nCleanTime=4294967303\r\nbayDataDir=data\r\n", 2, 25, 20, 0.40, 0.80, "data\\"},
        {"[skorvel]\r\nbayDataDir=data\\\r\n", 2, 25, 20, 0.40, 0.80, "data\\"},
    };
    testsupport::ScratchDir dir("ini");
    TCoreFacts core{dir.path(), "", false};
    for (const auto& c : cases) {
        std::string lines = c.lines;
        // A relative data directory is written out in full here.
        std::size_t at = lines.find("bayDataDir=data");
        // "bayDataDir=" is 11 characters long, so the base directory lands right after the equals
        // sign. The row with an empty bayDataDir does not match the search and stays empty, which
        // must lead to the base directory itself.
        if (at != std::string::npos) lines.insert(at + 11, dir.path() + "\\");
        testsupport::write_file(dir.file("skorvel.ini"), lines);
        TSkorvelSettings s = ReadSettings(core, "");
        EXPECT_EQ(s.bayNoSpamBoost, c.boost) << c.lines;
        EXPECT_EQ(s.bayClasifyMaxTokens, c.maxTokens) << c.lines;
        EXPECT_EQ(s.CleanTime, c.cleanTime) << c.lines;
        EXPECT_DOUBLE_EQ(s.bayUnknownProb, c.unknown) << c.lines;
        EXPECT_DOUBLE_EQ(s.baySpamProb, c.spam) << c.lines;
        EXPECT_EQ(s.bayDataDir, dir.path() + "\\" + c.dataDir) << c.lines;
    }
}

// The password key stands between DynamicHost and BlockTag, where the
// configuration's other readers expect it.
TEST(SkorvelSettings, PasswordIsWrittenInItsPlace) {
    testsupport::ScratchDir dir("ini");
    TCoreFacts core{dir.path(), "", false};
    TSkorvelSettings s;
    s.Password = "secret";
    ASSERT_TRUE(WriteSettings(core, "", s));
    std::string file = testsupport::read_file(dir.file("skorvel.ini"));
    std::size_t dynamic = file.find("\r\nDynamicHost="), password = file.find("\r\nPassword="),
                block = file.find("\r\nBlockTag=");
    // npos is the largest size_t, so without this stop a missing Password line would still pass
    // the first comparison below.
    ASSERT_NE(password, std::string::npos) << file;
    EXPECT_LT(dynamic, password) << file;
    EXPECT_LT(password, block) << file;
    // The + 2 steps over the line break that begins the DynamicHost match; the next break found
    // ends that line and must be the one that begins Password.
    EXPECT_EQ(file.find("\r\n", dynamic + 2), password) << "Password directly after DynamicHost";
    EXPECT_EQ(ReadSettings(core, "").Password, "secret");
}

TEST(SkorvelSettings, EveryWholePercentSurvivesAWriteAndRead) {
    testsupport::ScratchDir dir("ini");
    TCoreFacts core{dir.path(), "", false};
    for (int percent = 0; percent <= 100; percent++) {
        TSkorvelSettings s;
        s.baySpamProb = percent / 100.0;
        ASSERT_TRUE(WriteSettings(core, "", s));
        // The second write starts from the value read back, so a loss in either direction shows.
        // 0.29 * 100 is slightly below 29 in a double, and cutting it off instead of rounding
        // would store 28.
        ASSERT_TRUE(WriteSettings(core, "", ReadSettings(core, "")));
        ASSERT_NE(testsupport::read_file(dir.file("skorvel.ini")).find("baySpamProb=" + std::to_string(percent) + "\r\n"),
                  std::string::npos)
            << percent;
    }
    EXPECT_TRUE(testsupport::file_exists(dir.file("skorvel.ini")));
}

TEST(SkorvelSettings, PasswordIsNeverStoredInClearButOldClearValuesAreRead) {
    testsupport::ScratchDir dir("ini");
    TCoreFacts core{dir.path(), "", false};
    testsupport::write_file(dir.file("spamfilter.ini"), "[skorvel]\r\nPassword=old-clear\r\n");
    TSkorvelSettings s = ReadSettings(core, "spamfilter");
    EXPECT_EQ(s.Password, "old-clear");
    s.CustomHeaders = "X-Mailer,X-Spam";
    ASSERT_TRUE(WriteSettings(core, "spamfilter", s));
    std::string file = testsupport::read_file(dir.file("spamfilter.ini"));
    // The value came in as clear text; after one write the file must no longer contain it, while
    // reading still returns it.
    EXPECT_EQ(file.find("old-clear"), std::string::npos) << file;
    EXPECT_EQ(ReadSettings(core, "spamfilter").Password, "old-clear");
}

TEST(SkorvelSettings, QueueDirectoryFromTheCore) {
    testsupport::ScratchDir dir("ini");
    testsupport::write_file(dir.file("tolvane.ini"),
                            "[Tolvane]\r\nLOGFILE: x\r\nmailqueue:  C:\\mail\\queue   # main queue\r\n");
    // The key is found in lower case and with a colon, and the value loses its leading blanks and
    // the trailing # comment.
    EXPECT_EQ(QueueFromCoreIni(dir.path()), "C:\\mail\\queue");
    EXPECT_EQ(ReadSettings(TCoreFacts{dir.path(), "", true}, "").DefaultQueue, "C:\\mail\\queue");
    // A queue directory given in the facts wins over the one in tolvane.ini. With the last member
    // false, as in the next check, that file is not used although it is still there.
    EXPECT_EQ(ReadSettings(TCoreFacts{dir.path(), "D:\\q", true}, "").DefaultQueue, "D:\\q");
    EXPECT_EQ(ReadSettings(TCoreFacts{dir.path(), "", false}, "").DefaultQueue, dir.path() + "\\QUEUE");
    EXPECT_EQ(QueueFromCoreIni(dir.file("missing")), "");
}

}  // namespace
