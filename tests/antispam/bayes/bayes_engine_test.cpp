/*
 * Checks the Bayes engine along the whole path from raw message text to stored word counts. The
 * tokenizer tests compare a bag's tokens with expected maps, the probability tests feed in
 * hand-made figures, and the fixture tests use a real words database in a scratch directory.
 * Training has a fixed order: tokenize, look up the stored counts, add the message's counts,
 * recompute the probabilities, store. The bag carries the state between these steps, so a look-up
 * must come before counts are added. Results are mostly read back through a separate connection,
 * which sees committed data only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/database/spam_databases.h"
#include "tests/support/test_support.h"

namespace {

using namespace skorvel;

// Copies the bag into an ordered map, so that a comparison does not depend on the bag's own item
// order and a failure prints both sides readably.
std::map<std::string, int> tokens_of(const TQuickHashStrings& bag) {
    std::map<std::string, int> out;
    for (int i = 0; i < bag.Count(); i++) out[bag.BagItem(i)->text] = bag.BagItem(i)->count;
    return out;
}

// Puts a header that yields no tokens and a blank line before the text, so that everything in the
// result comes from the body.
std::map<std::string, int> tokenize_body(const std::string& body) {
    TSkorvelSettings settings;
    TQuickHashStrings bag;
    TokenizeMessage(settings, "X-Other: none\r\n\r\n" + body, bag);
    return tokens_of(bag);
}

TEST(BayesTokenizer, TokenBoundariesAndLengthLimits) {
    struct tokenize_case {
        const char* body;
        std::map<std::string, int> expected;
    };
    // Tokens of 3 to 20 bytes are kept: "ab" and "pi" are too short, and a run of 21 is dropped
    // rather than cut to 20. A period or comma stays inside a number but a period splits letters,
    // so "3.14" is one token and "abc.def" two. Bytes above 0x7F count as word characters.
    const tokenize_case cases[] = {
        {"ab abc", {{"abc", 1}}},
        {"aaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbb", {{"bbbbbbbbbbbbbbbbbbbb", 1}}},  // 21 dropped whole
        {"pi 3.14 costs 1,000", {{"3.14", 1}, {"costs", 1}, {"1,000", 1}}},
        {"abc.def x-mas", {{"abc", 1}, {"def", 1}, {"x-mas", 1}}},
        {"money money", {{"money", 2}}},
        {"caf\xe9 $$$!", {{"caf\xe9", 1}, {"$$$!", 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokenize_body(c.body), c.expected) << c.body;
}

TEST(BayesTokenizer, HtmlTagsJoinOrSeparateWords) {
    // Two passes show here: with tags as separators the text gives "free" and "dom", and with the
    // tags removed it gives "freedom". The tag name "b" is too short to be a token.
    EXPECT_EQ(tokenize_body("free<b>dom</b>"), (std::map<std::string, int>{{"free", 1}, {"dom", 1}, {"freedom", 1}}));
    // A line break still separates words once the tags are gone, so the second pass finds the same
    // two words. Their counts stay at 1 because words already in the bag are not counted again.
    EXPECT_EQ(tokenize_body("free<br>dom"), (std::map<std::string, int>{{"free", 1}, {"dom", 1}}));
    // Comments vanish, and the de-tagged pass only adds tokens not seen yet.
    EXPECT_EQ(tokenize_body("fr<!--c-->ee"), (std::map<std::string, int>{{"!--c--", 1}, {"free", 1}}));
}

TEST(BayesTokenizer, HeadersGetTheirPrefixesAndAreNotBodyTokens) {
    TSkorvelSettings settings;
    // Naming X-Mailer here is what gives its value "ch*" tokens. Received is neither named nor one
    // of the built-in kinds, so "nowhere" must not appear in the result.
    settings.CustomHeaders = "X-Mailer";
    TQuickHashStrings bag;
    TokenizeMessage(settings,
                    "Subject: Cheap pills\r\nFrom: seller@shop.example\r\nX-Mailer: BulkTool\r\n"
                    "Received: from nowhere\r\n\r\nhello",
                    bag);
    // The prefix keeps a word in a header apart from the same word in the body, so each has its
    // own counts. The address is split at "@" and at the period, which gives three sender tokens.
    EXPECT_EQ(tokens_of(bag), (std::map<std::string, int>{{"su*Cheap", 1},
                                                           {"su*pills", 1},
                                                           {"fr*seller", 1},
                                                           {"fr*shop", 1},
                                                           {"fr*example", 1},
                                                           {"ch*BulkTool", 1},
                                                           {"hello", 1}}));
}

// Each kind of header gets the first bayMaxLength bytes of its values, like
// the body: further Subject lines add nothing, the From line still counts.
TEST(BayesTokenizer, HeaderValuesHaveABudgetPerKind) {
    TSkorvelSettings settings;
    // "alpha beta" uses 10 of the 12 bytes, so at most two bytes of "gamma" fit, too few for a
    // token. "delta" is charged to the From budget and "body" to the body's.
    settings.bayMaxLength = 12;
    const std::string message =
        "Subject: alpha beta\r\nSubject: gamma\r\nFrom: delta\r\nSubject: omega\r\n\r\nbody\r\n";
    const std::map<std::string, int> expected{{"su*alpha", 1}, {"su*beta", 1}, {"fr*delta", 1}, {"body", 1}};
    TQuickHashStrings direct;
    TokenizeMessage(settings, message, direct);
    EXPECT_EQ(tokens_of(direct), expected);
    TMyStringList work;
    work.SetText(message);
    PrepareForTokens(settings, work);
    // Preparing works on whole header lines: "gamma" stays because the Subject budget was not yet
    // used up when its line was reached, while "omega" comes after that point and goes. The
    // shortened text must still give the same tokens as the full message, which the next step
    // checks.
    EXPECT_EQ(work.Text(), "Subject: alpha beta\r\nSubject: gamma\r\nFrom: delta\r\n\r\nbody\r\n");
    TQuickHashStrings prepared;
    TokenizeMessage(settings, work.Text(), prepared);
    EXPECT_EQ(tokens_of(prepared), expected);
}

TEST(BayesTokenizer, PrepareKeepsTokenizedHeadersAndCutsTheBody) {
    TSkorvelSettings settings;
    settings.Subject = "SPAM";
    settings.bayMaxLength = 10;
    TMyStringList work;
    // Four effects in one message: the Received line goes, the "[SPAM]" mark is taken out with its
    // brackets (leaving the space from either side of it), the folded Subject line is joined with
    // one space, and the 16-byte body is cut to 10.
    work.SetText("Received: x\r\nSubject: [SPAM] offer\r\n  continued\r\nFrom: a@b\r\n\r\n0123456789ABCDEF\r\n");
    PrepareForTokens(settings, work);
    EXPECT_EQ(work.Text(), "Subject:  offer continued\r\nFrom: a@b\r\n\r\n0123456789\r\n");
}

TEST(BayesProbability, TokenProbabilityFormula) {
    // Arguments are the spam count, the wanted-mail count and the weight. A token without counts
    // gets the fixed 0.40, not the 1/2 the formula would give. Otherwise it is (s+1) / ((n*k+1) +
    // (s+1)): for (0, 1, 2) that is 1 / (3 + 1) = 0.25. A negative count is taken as 0, so -5
    // gives the same result.
    EXPECT_NEAR(static_cast<double>(TokenProbability(0, 0, 2)), 0.40, 1e-12);
    EXPECT_NEAR(static_cast<double>(TokenProbability(1, 0, 2)), 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(TokenProbability(0, 1, 2)), 0.25, 1e-12);
    EXPECT_NEAR(static_cast<double>(TokenProbability(-5, 1, 2)), 0.25, 1e-12);
}

TEST(BayesProbability, OnlyTheMostInterestingTokensCombine) {
    TSkorvelSettings settings;
    TQuickHashStrings bag;
    for (int i = 0; i < 30; i++) {
        TQuickHashItem* item = bag.BagAdd("token" + std::to_string(i));
        // Five nearly neutral tokens, 25 telling ones.
        item->probability = i < 5 ? 0.5L : 0.99L;
        // The interest decides which tokens are picked and is a field of its own, so it has to be
        // set along with the probability when no look-up fills the bag.
        item->interest = TokenInterest(item->probability);
    }
    TMyStringList debug;
    long double p = CombineProbability(settings, &debug, bag);
    // 25 lines for the tokens that were combined and a closing line that starts with "... ". This
    // must be an ASSERT, since the lines below index up to debug[25].
    ASSERT_EQ(debug.Count(), 26u);
    for (size_t i = 0; i < 25; i++) EXPECT_NE(debug[i].find("0.9900000000000"), std::string::npos) << debug[i];
    EXPECT_EQ(debug[25].rfind("... ", 0), 0u);
    EXPECT_GT(p, 0.999L);

    // An empty bag is a special case with the exact answer 1.0; two empty products would have
    // given 1/2. The debug list may be null.
    TQuickHashStrings empty;
    EXPECT_EQ(CombineProbability(settings, nullptr, empty), 1.0L);
}

// Gives each test its own scratch directory with freshly created databases, so no counts carry
// over from one test to the next.
class BayesTraining : public testing::Test {
protected:
    testsupport::ScratchDir dir{"bayes"};
    TSkorvelSettings settings;
    void SetUp() override {
        settings.bayDataDir = dir.path() + "\\";
        CreateDatabases(settings);
    }
    // Trains on one message over a connection of its own, which is closed on return. The look-up
    // must come before the counts are added, because the store writes totals and not differences.
    void train(const std::string& message, bool spam) {
        auto db = OpenWordsDb(settings);
        TQuickHashStrings bag;
        TokenizeMessage(settings, message, bag);
        LookupTokens(settings, bag, *db);
        AddTokenCounts(bag, spam, false, 1);
        RecomputeProbabilities(settings, bag);
        StoreTokens(bag, *db);
    }
    // The word is bound as a parameter, but a column name cannot be bound and goes into the
    // statement as it stands, so pass a literal column name.
    int64_t count(const std::string& word, const char* column) {
        auto db = OpenWordsDb(settings);
        db->AddTextParam(":w", word);
        return db->QueryInteger(std::string("SELECT ") + column + " FROM words WHERE word=:w");
    }
};

TEST_F(BayesTraining, TrainingRaisesCountsByOccurrence) {
    train("Subject: offer\r\n\r\nbuy buy buy now", true);
    EXPECT_EQ(count("buy", "spamcount"), 3);
    EXPECT_EQ(count("su*offer", "spamcount"), 1);
    train("Subject: offer\r\n\r\nbuy later", false);
    EXPECT_EQ(count("buy", "spamcount"), 3);
    EXPECT_EQ(count("buy", "nospamcount"), 1);

    // A spam-trained message now classifies as spam.
    auto db = OpenWordsDb(settings);
    TQuickHashStrings bag;
    TokenizeMessage(settings, "Subject: offer\r\n\r\nbuy buy now", bag);
    LookupTokens(settings, bag, *db);
    // Worked out with weight 2: "buy" (3, 1), seen twice, gives 7/12; "now" (1, 0) gives 2/3;
    // "su*offer" (1, 1) gives 2/5. Together that is 28 / (28 + 15), about 0.65, so the limit of
    // 0.6 leaves little room for a change in the formula.
    EXPECT_GT(CombineProbability(settings, nullptr, bag), 0.6L);
}

TEST_F(BayesTraining, LargeCountsHalveAndEmptyTokensAreDeleted) {
    auto db = OpenWordsDb(settings);
    db->RunStatement("INSERT INTO words (word, spamcount, nospamcount) VALUES ('huge', 999999, 400000)");
    db->RunStatement("INSERT INTO words (word, spamcount, nospamcount) VALUES ('gone', 2, 0)");
    db.reset();
    train("X: y\r\n\r\nhuge huge", true);
    EXPECT_EQ(count("huge", "spamcount"), 500000);  // (999999 + 2) halved
    // Both counts are halved although only the spam count passed the limit, which keeps the ratio
    // between them.
    EXPECT_EQ(count("huge", "nospamcount"), 200000);

    auto db2 = OpenWordsDb(settings);
    TQuickHashStrings bag;
    TokenizeMessage(settings, "X: y\r\n\r\ngone", bag);
    LookupTokens(settings, bag, *db2);
    AddTokenCounts(bag, false, true, 2);  // a correction: spam taken back, wanted mail added
    // The row goes from (2, 0) to (0, 2) with the correction and to (0, 0) here. Storing a token
    // with both counts at zero deletes its row, which leaves "huge" as the one word in the table.
    AddTokenCounts(bag, false, false, -2);
    StoreTokens(bag, *db2);
    EXPECT_EQ(WordCount(*db2), 1);
}

TEST_F(BayesTraining, OccurrenceWeightingDoesNotOverflow) {
    auto db = OpenWordsDb(settings);
    db->RunStatement("INSERT INTO words (word, spamcount, nospamcount) VALUES ('many', 1000000, 1)");
    db->RunStatement("INSERT INTO words (word, spamcount, nospamcount) VALUES ('more', 1000000, 0)");
    TQuickHashStrings bag;
    TQuickHashItem* item = bag.BagAdd("many");
    // The occurrence count is set by hand, which saves building a message with thousands of
    // repeats.
    item->count = 5000;  // 5000 x 1,000,000 does not fit 32 bits
    // 2500 x 1,000,000 in 32 bits would wrap into the negative and count as 0.
    bag.BagAdd("more")->count = 2500;
    LookupTokens(settings, bag, *db);
    const TQuickHashItem* many = bag.BagFind("many");
    const TQuickHashItem* more = bag.BagFind("more");
    EXPECT_GT(many->probability, 0.99L);
    // Occurrences weigh in the probability only. The item must keep the stored count, because a
    // later store writes it back as the new total.
    EXPECT_EQ(many->spamCount, 1000000);
    // (2,500,000,000 + 1) / ((0 x 2 + 1) + (2,500,000,000 + 1))
    EXPECT_NEAR(static_cast<double>(more->probability), 2500000001.0 / 2500000002.0, 1e-12);
    EXPECT_EQ(more->spamCount, 1000000);
}

// A fixture whose figures are worked out by hand from the formulas, with
// the default weight k = 2 and an unknown token at 0.40:
//   cheap   stored (10, 0), twice in the message: (2*10+1) / ((2*0*2+1) + (2*10+1)) = 21/22
//   meeting stored (0, 5):                        1 / ((5*2+1) + 1)                 = 1/12
//   offer   stored (3, 2):                        4 / ((2*2+1) + 4)                 = 4/9
//   unknownword, not stored:                                                        2/5
//   A = 21/22 * 1/12 * 4/9 * 2/5,  B = 1/22 * 11/12 * 5/9 * 3/5,  P = A / (A + B) = 56/111
// Trained as spam, the counts become cheap (12, 0), meeting (1, 5), offer (4, 2),
// unknownword (1, 0), and the stored prob is |(s+1) / ((n+1) + (s+1)) - 1/2|:
//   3/7, 1/4, 1/8 and 1/6.
TEST_F(BayesTraining, FixtureProbabilitiesAreExact) {
    {
        auto db = OpenWordsDb(settings);
        db->RunStatement("INSERT INTO words (word, spamcount, nospamcount) VALUES ('cheap', 10, 0)");
        db->RunStatement("INSERT INTO words (word, spamcount, nospamcount) VALUES ('meeting', 0, 5)");
        db->RunStatement("INSERT INTO words (word, spamcount, nospamcount) VALUES ('offer', 3, 2)");
    }
    const std::string message = "X-Other: none\r\n\r\ncheap cheap meeting offer unknownword";
    auto db = OpenWordsDb(settings);
    TQuickHashStrings bag;
    TokenizeMessage(settings, message, bag);
    LookupTokens(settings, bag, *db);
    ASSERT_EQ(bag.Count(), 4);
    const std::pair<const char*, long double> tokens[] = {
        {"cheap", 21.0L / 22.0L}, {"meeting", 1.0L / 12.0L}, {"offer", 4.0L / 9.0L}, {"unknownword", 0.4L}};
    for (const auto& [text, p] : tokens) {
        ASSERT_NE(bag.BagFind(text), nullptr) << text;
        EXPECT_NEAR(static_cast<double>(bag.BagFind(text)->probability), static_cast<double>(p), 1e-12) << text;
    }
    EXPECT_NEAR(static_cast<double>(CombineProbability(settings, nullptr, bag)), 56.0 / 111.0, 1e-12);

    // Holds the look-up's figures and the store together as one unit of work; the counts reach the
    // table for good with Commit.
    TTrainingWork work(*db);
    AddTokenCounts(bag, true, false, 1);
    // Must run between adding and storing, so that the stored prob reflects the new counts. The
    // wanted-mail count is not weighted here: "meeting" at (1, 5) gives 2 / (6 + 2) = 1/4, which
    // is 1/4 away from 1/2.
    RecomputeProbabilities(settings, bag);
    StoreTokens(bag, *db);
    work.Commit();
    const struct {
        const char* word;
        int64_t spam, noSpam;
        double prob;
    } stored[] = {{"cheap", 12, 0, 3.0 / 7.0}, {"meeting", 1, 5, 0.25}, {"offer", 4, 2, 0.125}, {"unknownword", 1, 0, 1.0 / 6.0}};
    for (const auto& row : stored) {
        // The parameter is added anew before each query in the loop.
        db->AddTextParam(":w", row.word);
        auto table = db->OpenQuery("SELECT spamcount, nospamcount, prob FROM words WHERE word=:w");
        ASSERT_FALSE(table->Eof()) << row.word;
        EXPECT_EQ(table->ColumnInteger(0), row.spam) << row.word;
        EXPECT_EQ(table->ColumnInteger(1), row.noSpam) << row.word;
        EXPECT_NEAR(std::stod(table->ColumnText(2)), row.prob, 1e-12) << row.word;
    }
}

// The table compares exactly while the bag keeps the first spelling: a token
// stored with a capital is not found when the message spells it first in
// lower case.
TEST_F(BayesTraining, LookupIsCaseSensitiveOnTheFirstSpelling) {
    auto db = OpenWordsDb(settings);
    db->RunStatement("INSERT INTO words (word, spamcount, nospamcount) VALUES ('Viagra', 5, 0)");
    TQuickHashStrings bag;
    TokenizeMessage(settings, "X-Other: none\r\n\r\nviagra Viagra", bag);
    LookupTokens(settings, bag, *db);
    // The bag itself ignores case, so both spellings fall into one item with a count of 2, and the
    // first spelling becomes its text.
    ASSERT_EQ(bag.Count(), 1);
    EXPECT_EQ(bag.BagItem(0)->text, "viagra");
    EXPECT_EQ(bag.BagItem(0)->count, 2);
    // A key of 0 means that no stored row was found, so the token is rated as unknown in spite of
    // the row for "Viagra".
    EXPECT_EQ(bag.BagItem(0)->key, 0);
    EXPECT_NEAR(static_cast<double>(bag.BagItem(0)->probability), 0.40, 1e-12);

    TQuickHashStrings capital;
    TokenizeMessage(settings, "X-Other: none\r\n\r\nViagra viagra", capital);
    LookupTokens(settings, capital, *db);
    // (2*5+1) / ((0 + 1) + (2*5+1))
    EXPECT_NEAR(static_cast<double>(capital.BagItem(0)->probability), 11.0 / 12.0, 1e-12);
}

TEST_F(BayesTraining, StoringABagTwiceKeepsOneRowPerToken) {
    auto db = OpenWordsDb(settings);
    TQuickHashStrings bag;
    TokenizeMessage(settings, "X-Other: none\r\n\r\nfresh words here", bag);
    LookupTokens(settings, bag, *db);
    AddTokenCounts(bag, true, false, 1);
    StoreTokens(bag, *db);
    // The same bag is used again without a new look-up. The first store must therefore leave the
    // bag knowing that its rows now exist, or this one would insert them a second time. The total
    // of 2 also shows that the store writes the bag's count; adding it to the row's 1 would give
    // 3.
    AddTokenCounts(bag, true, false, 1);
    StoreTokens(bag, *db);
    EXPECT_EQ(WordCount(*db), 3);
    EXPECT_EQ(count("fresh", "spamcount"), 2);
}

// A token seen again gets today's date, whether its counts change (training)
// or only its date (touching); a row already dated today keeps its counts
// current all the same.
TEST_F(BayesTraining, TokensSeenAgainAreDatedToday) {
    auto date_of = [&](const std::string& word) {
        auto db = OpenWordsDb(settings);
        db->AddTextParam(":w", word);
        return db->OpenQuery("SELECT dt FROM words WHERE word=:w")->ColumnText(0);
    };
    // The message starts with the blank line, so it has no headers and both words are body tokens.
    train("\r\nolder today", true);
    EXPECT_EQ(date_of("today"), DateText());
    // Backdates one row directly, so that the next training meets one old row and one already
    // dated today. The temporary connection closes at the end of this statement.
    OpenWordsDb(settings)->RunStatement("UPDATE words SET dt='20200101' WHERE word='older'");
    train("\r\nolder today", true);
    EXPECT_EQ(date_of("older"), DateText());
    EXPECT_EQ(count("older", "spamcount"), 2);
    EXPECT_EQ(count("today", "spamcount"), 2);

    {
        auto db = OpenWordsDb(settings);
        db->RunStatement("UPDATE words SET dt='20200101' WHERE word='older'");
        TQuickHashStrings bag;
        TokenizeMessage(settings, "\r\nolder today", bag);
        LookupTokens(settings, bag, *db);
        TouchTokens(bag, *db);
    }
    EXPECT_EQ(date_of("older"), DateText());
    EXPECT_EQ(date_of("today"), DateText());
    EXPECT_EQ(count("older", "spamcount"), 2) << "touching changes the date only";
}

// A failure in the middle of a store leaves none of the message's counts.
TEST_F(BayesTraining, AFailedStoreLeavesNothingBehind) {
    auto db = OpenWordsDb(settings);
    db->RunStatement("INSERT INTO words (word, spamcount, nospamcount) VALUES ('aaa', 1, 0)");
    // Makes the database itself refuse one word. The test depends on "aaa" being written before
    // "boom"; in the other order there would be no earlier change to undo.
    db->RunStatement(
        "CREATE TRIGGER refuse BEFORE INSERT ON words WHEN NEW.word = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    TQuickHashStrings bag;
    TokenizeMessage(settings, "X-Other: none\r\n\r\naaa boom", bag);  // aaa sorts first by hash
    LookupTokens(settings, bag, *db);
    AddTokenCounts(bag, true, false, 1);
    EXPECT_THROW(StoreTokens(bag, *db), ESQLiteException);
    EXPECT_EQ(count("aaa", "spamcount"), 1);
    // The connection is usable again: nothing is left open.
    db->RunStatement("DROP TRIGGER refuse");
    // The counts are not added again: the failed store left the bag with its raised figures, so
    // storing it once more completes the same training.
    StoreTokens(bag, *db);
    EXPECT_EQ(count("aaa", "spamcount"), 2);
    EXPECT_EQ(count("boom", "spamcount"), 1);
}

// Two trainers of the same token, as two processes would run them: the
// second one's look-up waits for the first one's store, so both counts stay.
TEST_F(BayesTraining, TrainingOfOneMessageDoesNotInterleaveWithAnother) {
    auto first = OpenWordsDb(settings);
    auto second = OpenWordsDb(settings);
    // Both trainers run on this one thread, so the lock cannot be released while the second waits.
    // A short wait makes it give up quickly.
    second->SetBusyWait(50);
    auto train_on = [&](TSQLiteDatabase& db) {
        // Must be opened before the look-up. Otherwise two trainers could both read the old count
        // and both store old + 1, which would lose one message.
        TTrainingWork work(db);
        TQuickHashStrings bag;
        TokenizeMessage(settings, "X-Other: none\r\n\r\nshared", bag);
        LookupTokens(settings, bag, db);
        AddTokenCounts(bag, true, false, 1);
        RecomputeProbabilities(settings, bag);
        StoreTokens(bag, db);
        work.Commit();
    };
    {
        TTrainingWork work(*first);
        TQuickHashStrings bag;
        TokenizeMessage(settings, "X-Other: none\r\n\r\nshared", bag);
        LookupTokens(settings, bag, *first);
        // Meanwhile the other trainer cannot start.
        EXPECT_THROW(train_on(*second), ESQLiteException);
        AddTokenCounts(bag, true, false, 1);
        StoreTokens(bag, *first);
        work.Commit();
    }
    // The failed attempt has been unwound, so the second connection can start afresh. Its look-up
    // now reads the committed 1 and stores 2.
    train_on(*second);
    EXPECT_EQ(count("shared", "spamcount"), 2);
}

}  // namespace
