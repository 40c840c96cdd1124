#include <gtest/gtest.h>

#include <sqlite3.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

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

// The three passes of the cleaning go together: a failure in the second
// brings back what the first deleted.
TEST_F(SpamDatabases, AFailedCleaningDeletesNothing) {
    auto db = OpenWordsDb(settings);
    const std::pair<const char*, int> rows[] = {{"expired", 200}, {"rare90", 100}};
    for (const auto& [word, days] : rows) {
        db->AddTextParam(":w", word);
        db->AddTextParam(":dt", DateText(days));
        db->RunStatement("INSERT INTO words ( word, spamcount, nospamcount, dt ) VALUES ( :w, 3, 1, :dt)");
    }
    db->RunStatement("CREATE TRIGGER refuse BEFORE DELETE ON words WHEN OLD.word = 'rare90' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(CleanOldWords(*db, settings), ESQLiteException);
    EXPECT_EQ(WordCount(*db), 2);
    db->RunStatement("DROP TRIGGER refuse");
    EXPECT_EQ(CleanOldWords(*db, settings), 2);
}

// A new database appears under its name only complete: a schema that fails
// half-way leaves no file at all, so the next call creates it again instead
// of finding a file without its table or index.
TEST_F(SpamDatabases, CreationIsAllOrNothing) {
    const std::string name = dir.file("part.db3");
    EXPECT_THROW(CreateDatabaseFile(name, {"CREATE TABLE t (a)", "CREATE INDEX bad ON missing (a)"}),
                 ESQLiteException);
    EXPECT_FALSE(testsupport::file_exists(name));
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(dir.file("*").c_str(), &found);
    std::vector<std::string> names;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (found.cFileName[0] != '.') names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"white4.db3", "words4.db3"})) << "nothing left over";

    CreateDatabaseFile(name, {"CREATE TABLE t (a)", "CREATE INDEX good ON t (a)"});
    TSQLiteDatabase db(name);
    EXPECT_EQ(db.QueryInteger("SELECT count(*) FROM sqlite_master WHERE name IN ('t', 'good')"), 2);
    EXPECT_EQ(db.QueryInteger("PRAGMA page_size"), 4096);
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

// Statements are kept compiled between uses; each use must still behave as
// a freshly compiled one.
TEST_F(SpamDatabases, KeptStatementsBehaveAsFreshOnes) {
    auto db = OpenWordsDb(settings);
    const std::string insert = "INSERT INTO words (word, spamcount) VALUES (:w, :s)";
    db->AddTextParam(":w", "first");
    db->AddIntegerParam(":s", 7);
    db->RunStatement(insert);
    // A parameter left unset this time is null, not the last use's value.
    db->AddTextParam(":w", "second");
    db->RunStatement(insert);
    EXPECT_EQ(db->QueryInteger("SELECT count(*) FROM words WHERE word='second' AND spamcount IS NULL"), 1);

    // The same query open twice at once: two independent result sets.
    const std::string all = "SELECT word FROM words ORDER BY key";
    auto outer = db->OpenQuery(all);
    auto inner = db->OpenQuery(all);
    EXPECT_EQ(outer->ColumnText(0), "first");
    EXPECT_EQ(inner->ColumnText(0), "first");
    EXPECT_TRUE(inner->StepNext());
    EXPECT_EQ(outer->ColumnText(0), "first");
    EXPECT_EQ(inner->ColumnText(0), "second");
    inner.reset();
    outer.reset();

    // A result set left unfinished holds no lock once it is gone: another
    // connection can write at once.
    auto unfinished = db->OpenQuery(all);
    unfinished.reset();
    auto other = OpenWordsDb(settings);
    other->SetBusyWait(0);
    other->RunStatement("DELETE FROM words WHERE word='first'");
    EXPECT_EQ(db->QueryInteger("SELECT count(*) FROM words"), 1);

    // A statement that failed runs again once its cause is gone.
    db->AddTextParam(":w", "dup");
    EXPECT_THROW(db->RunStatement("INSERT INTO nosuch (word) VALUES (:w)"), ESQLiteException);
    db->RunStatement("CREATE TABLE nosuch (word)");
    db->AddTextParam(":w", "dup");
    db->RunStatement("INSERT INTO nosuch (word) VALUES (:w)");
    EXPECT_EQ(db->QueryInteger("SELECT count(*) FROM nosuch"), 1);

    // Text with values spliced in never piles up: many distinct statements
    // run, and the connection still closes cleanly with its file deletable.
    for (int i = 0; i < 200; ++i) db->QueryInteger("SELECT " + std::to_string(i));
    db.reset();
    other.reset();
    EXPECT_TRUE(DeleteFileA(WordsDbName(settings).c_str()));
}

// Each message commits its own training, so the files use the write-ahead
// log; a connection closed last leaves no log file behind.
TEST_F(SpamDatabases, OpenedFilesUseTheWriteAheadLog) {
    {
        auto words = OpenWordsDb(settings);
        EXPECT_EQ(words->OpenQuery("PRAGMA journal_mode")->ColumnText(0), "wal");
        words->RunStatement("INSERT INTO words (word) VALUES ('x')");
        auto white = OpenWhiteDb(settings);
        EXPECT_EQ(white->OpenQuery("PRAGMA journal_mode")->ColumnText(0), "wal");
    }
    EXPECT_FALSE(testsupport::file_exists(WordsDbName(settings) + "-wal"));
    TSQLiteDatabase plain(WordsDbName(settings));
    EXPECT_EQ(plain.QueryInteger("SELECT count(*) FROM words"), 1);
}

}  // namespace
