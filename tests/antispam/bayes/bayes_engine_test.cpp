#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/database/spam_databases.h"
#include "tests/support/test_support.h"

namespace {

using namespace skorvel;

std::map<std::string, int> tokens_of(const TQuickHashStrings& bag) {
    std::map<std::string, int> out;
    for (int i = 0; i < bag.Count(); i++) out[bag.BagItem(i)->text] = bag.BagItem(i)->count;
    return out;
}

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
    EXPECT_EQ(tokenize_body("free<b>dom</b>"), (std::map<std::string, int>{{"free", 1}, {"dom", 1}, {"freedom", 1}}));
    EXPECT_EQ(tokenize_body("free<br>dom"), (std::map<std::string, int>{{"free", 1}, {"dom", 1}}));
    // Comments vanish, and the de-tagged pass only adds tokens not seen yet.
    EXPECT_EQ(tokenize_body("fr<!--c-->ee"), (std::map<std::string, int>{{"!--c--", 1}, {"free", 1}}));
}

TEST(BayesTokenizer, HeadersGetTheirPrefixesAndAreNotBodyTokens) {
    TSkorvelSettings settings;
    settings.CustomHeaders = "X-Mailer";
    TQuickHashStrings bag;
    TokenizeMessage(settings,
                    "Subject: Cheap pills\r\nFrom: seller@shop.example\r\nX-Mailer: BulkTool\r\n"
                    "Received: from nowhere\r\n\r\nhello",
                    bag);
    EXPECT_EQ(tokens_of(bag), (std::map<std::string, int>{{"su*Cheap", 1},
                                                           {"su*pills", 1},
                                                           {"fr*seller", 1},
                                                           {"fr*shop", 1},
                                                           {"fr*example", 1},
                                                           {"ch*BulkTool", 1},
                                                           {"hello", 1}}));
}

TEST(BayesTokenizer, PrepareKeepsTokenizedHeadersAndCutsTheBody) {
    TSkorvelSettings settings;
    settings.Subject = "SPAM";
    settings.bayMaxLength = 10;
    TMyStringList work;
    work.SetText("Received: x\r\nSubject: [SPAM] offer\r\n  continued\r\nFrom: a@b\r\n\r\n0123456789ABCDEF\r\n");
    PrepareForTokens(settings, work);
    EXPECT_EQ(work.Text(), "Subject:  offer continued\r\nFrom: a@b\r\n\r\n0123456789\r\n");
}

TEST(BayesProbability, TokenProbabilityFormula) {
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
        item->interest = TokenInterest(item->probability);
    }
    TMyStringList debug;
    long double p = CombineProbability(settings, &debug, bag);
    ASSERT_EQ(debug.Count(), 26u);
    for (size_t i = 0; i < 25; i++) EXPECT_NE(debug[i].find("0.9900000000000"), std::string::npos) << debug[i];
    EXPECT_EQ(debug[25].rfind("... ", 0), 0u);
    EXPECT_GT(p, 0.999L);

    TQuickHashStrings empty;
    EXPECT_EQ(CombineProbability(settings, nullptr, empty), 1.0L);
}

class BayesTraining : public testing::Test {
protected:
    testsupport::ScratchDir dir{"bayes"};
    TSkorvelSettings settings;
    void SetUp() override {
        settings.bayDataDir = dir.path() + "\\";
        CreateDatabases(settings);
    }
    void train(const std::string& message, bool spam) {
        auto db = OpenWordsDb(settings);
        TQuickHashStrings bag;
        TokenizeMessage(settings, message, bag);
        LookupTokens(settings, bag, *db);
        AddTokenCounts(bag, spam, false, 1);
        RecomputeProbabilities(settings, bag);
        StoreTokens(bag, *db);
    }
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
    EXPECT_GT(CombineProbability(settings, nullptr, bag), 0.6L);
}

TEST_F(BayesTraining, LargeCountsHalveAndEmptyTokensAreDeleted) {
    auto db = OpenWordsDb(settings);
    db->RunStatement("INSERT INTO words (word, spamcount, nospamcount) VALUES ('huge', 999999, 400000)");
    db->RunStatement("INSERT INTO words (word, spamcount, nospamcount) VALUES ('gone', 2, 0)");
    db.reset();
    train("X: y\r\n\r\nhuge huge", true);
    EXPECT_EQ(count("huge", "spamcount"), 500000);  // (999999 + 2) halved
    EXPECT_EQ(count("huge", "nospamcount"), 200000);

    auto db2 = OpenWordsDb(settings);
    TQuickHashStrings bag;
    TokenizeMessage(settings, "X: y\r\n\r\ngone", bag);
    LookupTokens(settings, bag, *db2);
    AddTokenCounts(bag, false, true, 2);  // a correction: spam taken back, wanted mail added
    AddTokenCounts(bag, false, false, -2);
    StoreTokens(bag, *db2);
    EXPECT_EQ(WordCount(*db2), 1);
}

TEST_F(BayesTraining, OccurrenceWeightingDoesNotOverflow) {
    auto db = OpenWordsDb(settings);
    db->RunStatement("INSERT INTO words (word, spamcount, nospamcount) VALUES ('many', 1000000, 1)");
    TQuickHashStrings bag;
    TQuickHashItem* item = bag.BagAdd("many");
    item->count = 5000;  // 5000 x 1,000,000 does not fit 32 bits
    LookupTokens(settings, bag, *db);
    EXPECT_GT(bag.BagItem(0)->probability, 0.99L);
    EXPECT_EQ(bag.BagItem(0)->spamCount, 1000000);
}

}  // namespace
