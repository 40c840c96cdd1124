// Correction requests: their names, saving, the address harvest, and a
// batch that learns the waiting files, sets aside one it cannot read, and
// keeps a file whose training the database refused.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/correction/correction_mail.h"
#include "antispam/database/spam_databases.h"
#include "tests/support/test_support.h"

namespace {

using namespace skorvel;

using testsupport::file_names;

TEST(CorrectionNames, Base32LettersAndTimeCodes) {
    struct Case {
        std::string bytes;
        const char* letters;
    };
    for (const Case& c : {Case{std::string(5, '\0'), "AAAAAAAA"}, Case{std::string(5, '\xFF'), "99999999"},
                          Case{std::string("\x00\x00\x00\x00\x01", 5), "AAAAAAAB"},
                          Case{std::string("\x80\x00\x00\x00\x00", 5), "SAAAAAAA"},
                          Case{std::string("\x01", 1), "AB"},   // leftover bits: one more leading digit
                          Case{std::string("\xFF\xFF", 2), "B999"}, Case{"", ""}})
        EXPECT_EQ(EncodeLetters32(c.bytes), c.letters) << c.letters;
    const std::string code = TimeCode();
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(code.find_first_of("IO01"), std::string::npos) << code;
}

TEST(CorrectionNames, RequestsSavedInSameMillisecondGetTheirOwnFiles) {
    testsupport::ScratchDir dir;
    TMyStringList lines;
    lines.SetText(std::string("Subject: x\r\n\r\nbody \0 byte\r\n", 26));
    const std::string folder = dir.path() + "\\spam\\";  // created on the way
    std::vector<std::string> saved;
    for (int i = 0; i < 5; ++i) saved.push_back(SaveUniqueFile(folder, "CNM", lines));
    EXPECT_EQ(file_names(folder + "*.CNM").size(), 5u);
    for (const std::string& path : saved) EXPECT_EQ(testsupport::read_file(path), lines.Text());
    // A folder that cannot be made: empty after the bounded attempts.
    EXPECT_EQ(SaveUniqueFile(dir.path() + "\\no\\such\\place\\", "CNM", lines), "");
}

TEST(CorrectionHarvest, AddressWordsOfTheFirstHundredAndOneLines) {
    std::vector<std::string> found;
    for (const char* word : {"a@b.c", "a@b", "a@@b.c", "a@b..c", "x@y.z.", "@b.c"}) AddIfMailAddress(word, found);
    EXPECT_EQ(found, (std::vector<std::string>{"a@b.c", "x@y.z.", "@b.c"}));
    TMyStringList lines;
    std::string text = "Header: <Skip@Me.Example>\r\n\r\nwrite to <Ann@Far.Example>, or \xE9ve@x.example\r\n";
    for (int i = 3; i < 100; ++i) text += "line\r\n";  // lines 3 to 99
    text += "last@kept.example\r\nbeyond@line.example\r\n";
    lines.SetText(text);
    found.clear();
    HarvestAddresses(1, lines, found);
    EXPECT_EQ(found, (std::vector<std::string>{"Ann@Far.Example", "ve@x.example", "last@kept.example"}));
}

struct batch_fixture {
    testsupport::ScratchDir dir;
    TSkorvelSettings settings;
    services_table core{};  // no core answers: no address is local
    std::string folder;
    batch_fixture() {
        settings.bayDataDir = dir.path() + "\\";
        settings.LogFile = dir.file("skorvel.log");
        folder = dir.file("spam");
        CreateDirectoryA(folder.c_str(), nullptr);
        CreateDatabases(settings);
    }
    void request(const std::string& name, const std::string& text) {
        testsupport::write_file(folder + "\\" + name, text);
    }
};

TEST(CorrectionBatch, LearnsMovesAsideUnreadableAndMovesSenderToBlackList) {
    batch_fixture f;
    auto lists = OpenWhiteDb(f.settings);
    ListAdd(*lists, lkWhite, "ann@far.example");
    f.request("AAAAAAAA.CNM", "From: Ann <ann@far.example>\r\nSubject: cheap pills\r\n\r\nbuy cheap pills now\r\n");
    f.request("BBBBBBBB.CNM", "From: x@far.example\r\n\r\nlocked away\r\n");
    f.request("CCCCCCCC.CNM", "From: y@far.example\r\nSubject: more pills\r\n\r\npills pills\r\n");
    // A file nobody may read (shared for deleting only) cannot be learnt.
    HANDLE held = CreateFileA((f.folder + "\\BBBBBBBB.CNM").c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        auto words = OpenWordsDb(f.settings);
        ProcessCorrections(f.settings, f.core, "JOB1", f.folder, *lists, *words, ckSpam);
    }
    CloseHandle(held);
    EXPECT_EQ(file_names(f.folder + "\\*.CNM").size(), 0u) << "the learnt files are gone, the failed one set aside";
    EXPECT_EQ(file_names(f.folder + "\\BBBBBBBB.CNM.bad").size(), 1u);
    EXPECT_FALSE(ListContains(*lists, lkWhite, "ann@far.example"));
    EXPECT_TRUE(ListContains(*lists, lkBlack, "ann@far.example"));
    EXPECT_TRUE(ListContains(*lists, lkBlack, "y@far.example"));
    const std::string log = testsupport::read_file(f.settings.LogFile);
    EXPECT_NE(log.find("WH-: ann@far.example"), std::string::npos) << log;
    EXPECT_NE(log.find("BBBBBBBB.CNM.bad"), std::string::npos) << log;

    // The trained words now judge the first message as spam.
    TQuickHashStrings bag;
    TokenizeMessage(f.settings, "Subject: cheap pills\r\n\r\nbuy cheap pills now\r\n", bag);
    auto words = OpenWordsDb(f.settings);
    LookupTokens(f.settings, bag, *words);
    EXPECT_GT(CombineProbability(f.settings, nullptr, bag), f.settings.baySpamProb);
}

TEST(CorrectionBatch, DatabaseFailureKeepsTheFileForTheNextJob) {
    batch_fixture f;
    f.request("AAAAAAAA.CNM", "From: a@far.example\r\nSubject: pills\r\n\r\nbuy pills\r\n");
    auto lists = OpenWhiteDb(f.settings);
    auto words = OpenWordsDb(f.settings);
    words->RunStatement("DROP TABLE words");
    EXPECT_THROW(ProcessCorrections(f.settings, f.core, "JOB1", f.folder, *lists, *words, ckSpam), std::exception);
    EXPECT_EQ(file_names(f.folder + "\\AAAAAAAA.CNM").size(), 1u);
}

// A folder once listed empty is not listed again while it stays as it
// was, so a request that arrives later (saved by a job, or delivered there
// as mail) must still be seen at the next job, also in a folder whose time
// is old enough to be trusted.
TEST(CorrectionBatch, RequestArrivingInAFolderSeenEmptyIsLearnt) {
    batch_fixture f;
    auto lists = OpenWhiteDb(f.settings);
    auto words = OpenWordsDb(f.settings);
    ASSERT_TRUE(testsupport::set_written_on(f.folder, 1));
    ProcessCorrections(f.settings, f.core, "JOB1", f.folder, *lists, *words, ckSpam);
    ProcessCorrections(f.settings, f.core, "JOB2", f.folder, *lists, *words, ckSpam);
    f.request("AAAAAAAA.CNM", "From: a@far.example\r\nSubject: pills\r\n\r\nbuy pills\r\n");
    ProcessCorrections(f.settings, f.core, "JOB3", f.folder, *lists, *words, ckSpam);
    EXPECT_TRUE(file_names(f.folder + "\\*.CNM").empty()) << testsupport::read_file(f.settings.LogFile);
    EXPECT_TRUE(ListContains(*lists, lkBlack, "a@far.example"));

    // The same under a folder time set back after the file came.
    ASSERT_TRUE(testsupport::set_written_on(f.folder, 2));
    ProcessCorrections(f.settings, f.core, "JOB4", f.folder, *lists, *words, ckSpam);
    f.request("BBBBBBBB.CNM", "From: b@far.example\r\n\r\nmore pills\r\n");
    ASSERT_TRUE(testsupport::set_written_on(f.folder, 3));
    ProcessCorrections(f.settings, f.core, "JOB5", f.folder, *lists, *words, ckSpam);
    EXPECT_TRUE(ListContains(*lists, lkBlack, "b@far.example")) << testsupport::read_file(f.settings.LogFile);
}

TEST(CorrectionBatch, InvalidAddressIsReportedAndNothingHappens) {
    batch_fixture f;
    auto lists = OpenWhiteDb(f.settings);
    auto words = OpenWordsDb(f.settings);
    ProcessCorrections(f.settings, f.core, "JOB1", "", *lists, *words, ckNoSpam);
    EXPECT_NE(testsupport::read_file(f.settings.LogFile).find("NoSPAM correction address is invalid!"),
              std::string::npos);
}

}  // namespace
