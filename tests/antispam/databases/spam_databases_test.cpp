#include <gtest/gtest.h>

#include <sqlite3.h>

#include "antispam/database/spam_databases.h"
#include "tests/support/test_support.h"

namespace {

using namespace skorvel;

class SpamDatabases : public testing::Test {
protected:
    testsupport::ScratchDir dir{"db"};
    TSkorvelSettings settings;
    void SetUp() override {
        settings.bayDataDir = dir.path() + "\\";
        CreateDatabases(settings);
    }
};

TEST_F(SpamDatabases, MissingFilesAreCreatedWithTablesIndexesAndPragmas) {
    auto words = OpenWordsDb(settings);
    EXPECT_EQ(words->QueryInteger("PRAGMA auto_vacuum"), 1);
    EXPECT_EQ(words->QueryInteger("PRAGMA page_size"), 4096);
    EXPECT_EQ(words->QueryInteger("SELECT count(*) FROM sqlite_master WHERE name='wordidx'"), 1);
    EXPECT_EQ(WordCount(*words), 0);
    auto white = OpenWhiteDb(settings);
    EXPECT_EQ(white->QueryInteger("SELECT count(*) FROM sqlite_master WHERE name='mailidx'"), 1);

    // An existing file is not touched again.
    words->RunStatement("INSERT INTO words (word) VALUES ('kept')");
    words.reset();
    CreateDatabases(settings);
    EXPECT_EQ(WordCount(*OpenWordsDb(settings)), 1);
}

TEST_F(SpamDatabases, ListAddRefreshesAnExistingEntryWhateverItsCase) {
    auto db = OpenWhiteDb(settings);
    EXPECT_TRUE(ListAdd(*db, lkWhite, "Friend@Example.org"));
    db->RunStatement("UPDATE white SET dt=20000101");
    EXPECT_FALSE(ListAdd(*db, lkWhite, "friend@example.ORG"));
    EXPECT_EQ(ListCount(*db), 1);
    EXPECT_EQ(db->QueryInteger("SELECT dt FROM white"), std::stoll(DateText()));
    EXPECT_TRUE(ListContains(*db, lkWhite, "FRIEND@example.org"));
    EXPECT_FALSE(ListContains(*db, lkBlack, "friend@example.org"));
    EXPECT_FALSE(ListAdd(*db, lkBlack, ""));
    ListDelete(*db, lkWhite, "friend@example.org");
    EXPECT_EQ(ListCount(*db), 0);
}

TEST_F(SpamDatabases, CleaningCountsEachDeletedRowOnce) {
    auto db = OpenWordsDb(settings);
    struct row { const char* word; int spam, nospam, days_ago; double prob; };
    const row rows[] = {
        {"expired", 100, 100, 200, 0.4},   // first pass
        {"rare90", 10, 5, 100, 0.4},       // second pass
        {"rare30", 2, 1, 40, 0.4},         // third pass
        {"busy30", 50, 50, 40, 0.4},       // stays
        {"fresh", 1, 0, 0, 0.1},           // stays
        {"neutral", 50, 50, 40, 0.1},      // neutral cleaning only
    };
    for (const auto& r : rows) {
        db->AddTextParam(":w", r.word);
        db->AddIntegerParam(":sc", r.spam);
        db->AddIntegerParam(":nc", r.nospam);
        db->AddTextParam(":dt", DateText(r.days_ago));
        db->AddFloatParam(":pw", r.prob);
        db->RunStatement("INSERT INTO words ( word, spamcount, nospamcount, prob, dt )VALUES ( :w, :sc, :nc, :pw, :dt)");
    }
    EXPECT_EQ(CleanOldWords(*db, settings), 3);
    EXPECT_EQ(CleanNeutralWords(*db, settings), 1);
    EXPECT_EQ(WordCount(*db), 2);
    // The date index the cleaning relies on exists now.
    EXPECT_EQ(db->QueryInteger("SELECT count(*) FROM sqlite_master WHERE name='worddtidx'"), 1);
}

TEST_F(SpamDatabases, FailuresRaiseTheirTextsAndClearQueuedParameters) {
    auto db = OpenWordsDb(settings);
    db->AddTextParam(":w", "leak");
    try {
        db->RunStatement("INSERT INTO nosuchtable (word) VALUES (:w)");
        FAIL() << "no exception";
    } catch (const ESQLiteException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error executing SQL", 0), 0u) << e.what();
    }
    // The next statement does not see the parameter queued for the failed one.
    db->AddTextParam(":other", "x");
    db->RunStatement("INSERT INTO words (word) VALUES (:w)");
    EXPECT_EQ(db->QueryInteger("SELECT count(*) FROM words WHERE word IS NULL"), 1);

    EXPECT_THROW(db->RunStatement(""), ESQLiteException);
    auto table = db->OpenQuery("SELECT key, word FROM words");
    EXPECT_EQ(table->ColumnIndexOf("WORD"), 1);
    try {
        table->ColumnIndexOf("nope");
        FAIL();
    } catch (const ESQLiteException& e) {
        EXPECT_STREQ(e.what(), "Field not found in dataset: nope");
    }
    EXPECT_THROW(TSQLiteDatabase(dir.file("no\\such\\dir\\x.db3")), ESQLiteException);
}

}  // namespace
