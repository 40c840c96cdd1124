// The rule language: a table of rule files and messages with the weight and
// diagnostic each gives, and rule files with mistakes.
#include <gtest/gtest.h>

#include <string>

#include "tests/store/content_control/cc_fixture.h"

using cctest::score;

namespace {

// Joins the parts with the empty line that ends a header. The header must already end in its own
// line break, as kPlain does; otherwise the added one would only finish the last field.
std::string message(const std::string& header, const std::string& body) {
    return header + "\r\n" + body;
}

// Ends in a line break so that a case can append more fields. The capitals in the subject show
// that "offer" and "special" match in any case.
const std::string kPlain = "From: Ann <ann@far.example>\r\nTo: bob@test.example\r\nSubject: Special OFFER\r\n";

struct Case {
    const char* name;
    std::string rules;
    std::string message;
    int weight;
    const char* diagnostic;  // null: not checked
};

// Each row runs through score with its default envelope, the whole body as one text and no size
// limit. A rule that fails adds nothing, not even for the statements in it that were true.
TEST(CcRules, WeightsAndDiagnosticsOfATableOfRulesAndMessages) {
    // The two rows with A, B and C fix how AND and OR combine: as A AND (B OR C). With A false and
    // the other two true the result is 0, where (A AND B) OR C would have given a weight. When the
    // rule holds, the weights of all its statements count, also that of a false one: 1 + 2 + 4 = 7
    // although B, with weight 2, is false.
    const Case cases[] = {
        {"subject contains, any case", "IF SUBJECT CONTAINS offer WEIGHT 20\r\n", message(kPlain, "hi\r\n"), 20,
         "X-CC-Diagnostic: Subject contains \"offer\" (20)"},
        {"tag describes the statement", "IF SUBJECT CONTAINS offer WEIGHT 20 TAG \"offer in subject\"\r\n",
         message(kPlain, "hi\r\n"), 20, "X-CC-Diagnostic: offer in subject (20)"},
        {"AND needs both: both hold",
         "IF BODY HAS cheap,pills WEIGHT 5\r\nAND SENDER CONTAINS far.example WEIGHT 7\r\n",
         message(kPlain, "all pills here\r\n"), 12,
         "X-CC-Diagnostic: Body has \"cheap,pills\" (5), Sender contains \"far.example\" (7)"},
        {"AND needs both: sender differs",
         "IF BODY HAS cheap,pills WEIGHT 5\r\nAND SENDER CONTAINS near.example WEIGHT 7\r\n",
         message(kPlain, "all pills here\r\n"), 0, "X-CC-Diagnostic:"},
        {"HAS is a whole-word test", "IF BODY HAS pill WEIGHT 5\r\n", message(kPlain, "all pills here\r\n"), 0,
         nullptr},
        {"OB: dotted", "IF BODY HAS viagra OB WEIGHT 10\r\n", message(kPlain, "buy v.i.a.g.r.a now\r\n"), 10, nullptr},
        {"OB: digits for letters", "IF BODY HAS viagra OB WEIGHT 10\r\n", message(kPlain, "V1AGRA!\r\n"), 10,
         "X-CC-Diagnostic: Body has (ob) \"viagra\" (10)"},
        {"OB: still whole words", "IF BODY HAS viagra OB WEIGHT 10\r\n", message(kPlain, "viagras\r\n"), 0, nullptr},
        {"A AND B OR C with A false fails",
         "IF SUBJECT CONTAINS nothing WEIGHT 1 AND SUBJECT CONTAINS special WEIGHT 1 OR SUBJECT CONTAINS offer "
         "WEIGHT 1\r\n",
         message(kPlain, "x\r\n"), 0, nullptr},
        {"A AND B OR C with B false and C true holds",
         "IF SUBJECT CONTAINS special WEIGHT 1 AND SUBJECT CONTAINS nothing WEIGHT 2 OR SUBJECT CONTAINS offer "
         "WEIGHT 4\r\n",
         message(kPlain, "x\r\n"), 7, nullptr},
        {"IFNOT EXISTS without the header", "IFNOT EXISTS X-Mailer WEIGHT 3\r\n", message(kPlain, "x\r\n"), 3,
         "X-CC-Diagnostic: Not Header \"X-Mailer\" Exists (3)"},
        {"IFNOT EXISTS with the header", "IFNOT EXISTS X-Mailer WEIGHT 3\r\n",
         message(kPlain + "X-Mailer: mailer 1\r\n", "x\r\n"), 0, nullptr},
        {"HASALL across the body", "IF BODY HASALL free,money,now WEIGHT 4\r\n",
         message(kPlain, "free stuff\r\nmore money\r\nline\r\nact now\r\n"), 4, nullptr},
        {"HASALL with a word missing", "IF BODY HASALL free,money,now WEIGHT 4\r\n",
         message(kPlain, "free stuff\r\nmore money\r\n"), 0, nullptr},
        {"HEADER MATCHES a pattern", "IF HEADER X-Spam-Flag MATCHES y* WEIGHT 2\r\n",
         message(kPlain + "X-Spam-Flag: YES\r\n", "x\r\n"), 2, "X-CC-Diagnostic: Header X-Spam-Flag matches \"y*\" (2)"},
        {"RECIPIENT on Cc", "IF RECIPIENT CONTAINS undisclosed WEIGHT 6\r\n",
         message(kPlain + "Cc: undisclosed-recipients:;\r\n", "x\r\n"), 6, nullptr},
        {"encoded subject is decoded first", "IF SUBJECT HAS offer WEIGHT 8\r\n",
         message("From: a@b.example\r\nSubject: =?ISO-8859-1?Q?Cheap_Offer?=\r\n", "x\r\n"), 8, nullptr},
        {"negative weights", "IF SENDER CONTAINS far.example WEIGHT -50\r\n", message(kPlain, "x\r\n"), -50, nullptr},
        {"folded header line", "IF HEADER Received CONTAINS relay.example WEIGHT 9\r\n",
         message(kPlain + "Received: from somewhere\r\n\tby relay.example\r\n", "x\r\n"), 9, nullptr},
        {"GARBAGE: many 8-bit characters", "IF TEST \"GARBAGE 20\" WEIGHT 11\r\n",
         message(kPlain, "\xE4\xF6\xFC\xE4\xF6\xFC\xE4\xF6 ok\r\n"), 11, "X-CC-Diagnostic: Test 'GARBAGE 20' (11)"},
        {"GARBAGE: plain text", "IF TEST \"GARBAGE 20\" WEIGHT 11\r\n", message(kPlain, "plain words only\r\n"), 0,
         nullptr},
        {"CONTENT sees subject and body", "IF CONTENT CONTAINS winner WEIGHT 1\r\nIF CONTENT CONTAINS special WEIGHT 2\r\n",
         message(kPlain, "you are a winner\r\n"), 3, nullptr},
        {"comments and statements over lines",
         "# a comment\r\n/ another\r\nIF BODY\r\n   CONTAINS \"two words\"\r\n   WEIGHT 5\r\n",
         message(kPlain, "here are two words\r\n"), 5, nullptr},
        {"quoted token with an escaped quote", "IF BODY CONTAINS \"say \\\"hi\\\"\" WEIGHT 5\r\n",
         message(kPlain, "they say \"hi\" loudly\r\n"), 5, nullptr},
        {"no rules", "", message(kPlain, "x\r\n"), 0, nullptr},
    };
    for (const Case& c : cases) {
        cctest::scored s = score(c.rules, c.message);
        EXPECT_EQ(s.weight, c.weight) << c.name;
        // The text is compared whole. The row for a failed AND expects the header name with
        // nothing after the colon.
        if (c.diagnostic) {
            EXPECT_EQ(s.diagnostic, c.diagnostic) << c.name;
        }
    }
}

TEST(CcRules, BodyModesLinePairsAndSizeLimits) {
    // "limited" ends one line and "time" starts the next, so the phrase is found only if the line
    // break between them becomes a single blank.
    std::string body = "line one\r\nlimited\r\ntime offer\r\n";
    for (int line_by_line : {0, 10}) {
        // Whole text and line pairs both join lines with a blank.
        EXPECT_EQ(score("IF BODY CONTAINS \"limited time\" WEIGHT 5\r\n", message(kPlain, body), nullptr,
                        line_by_line).weight,
                  5)
            << line_by_line;
    }
    // A pair is the previous line (256 characters at most) and this one.
    std::string apart = "phrase\r\n" + std::string(300, 'x') + "\r\nend\r\n";
    // When "end" is the current line, the previous one is the line of 300 x's, so "phrase" is
    // already out of the pair and the weight stays 0.
    EXPECT_EQ(score("IF BODY CONTAINS \"phrase end\" WEIGHT 5\r\n", message(kPlain, apart), nullptr, 10).weight, 0);
    // MaxSize: only the start of the body is read.
    std::string late = std::string(100, 'a') + "\r\n" + std::string(2000, 'b') + "\r\nbonus\r\n";
    // "bonus" starts 100 + 2 + 2000 + 2 = 2104 bytes into the body, past the limit of 500. The
    // next call finds it because 0 means no limit, and the one after shows that line pairs keep to
    // the limit too.
    EXPECT_EQ(score("IF BODY CONTAINS bonus WEIGHT 5\r\n", message(kPlain, late), nullptr, 0, 500).weight, 0);
    EXPECT_EQ(score("IF BODY CONTAINS bonus WEIGHT 5\r\n", message(kPlain, late), nullptr, 0, 0).weight, 5);
    EXPECT_EQ(score("IF BODY CONTAINS bonus WEIGHT 5\r\n", message(kPlain, late), nullptr, 100, 500).weight, 0);
    // A body of one line is scanned alone in line-pair mode too.
    EXPECT_EQ(score("IF BODY CONTAINS alone WEIGHT 5\r\n", message(kPlain, "alone"), nullptr, 1).weight, 5);
}

TEST(CcRules, WhiteListTrustsOnlyTheEnvelopeSender) {
    testsupport::ScratchDir dir("ccl");
    testsupport::write_file(dir.file("white.txt"), "friend@near.example\r\n*@trusted.example\r\n");
    testsupport::write_file(dir.file("black.txt"), "<spammer@bad.example>\r\n");
    testsupport::write_file(dir.file("rules.txt"), "IF BODY CONTAINS x WEIGHT 1\r\n");
    // The body is "x" in each case, so the rule alone gives 1, as the third case shows. A list hit
    // replaces that sum and is not added to it: the results are -9999 and 9999, not -9998 and
    // 10000. The black list, unlike the white one, is also held against From and Reply-To.
    struct Case {
        const char* envelope;
        std::string header;
        int weight;
    } cases[] = {
        {"Friend@Near.Example", "From: friend@near.example\r\n", -9999},
        {"joe@trusted.example", "From: x@y.example\r\n", -9999},
        // Reply-To and From are the sender's to choose: no white list there.
        {"stranger@far.example", "From: friend@near.example\r\nReply-To: joe@trusted.example\r\n", 1},
        {"stranger@far.example", "From: \"S\" <spammer@bad.example>\r\n", 9999},
        {"spammer@bad.example", "From: a@b.example\r\n", 9999},
        {"stranger@far.example", "From: a@b.example\r\nReply-To: (c) spammer@bad.example\r\n", 9999},
    };
    for (const Case& c : cases) {
        cctest::definition def;
        std::snprintf(def.d.rule_file, sizeof def.d.rule_file, "%s", dir.file("rules.txt").c_str());
        std::snprintf(def.d.whitelist, sizeof def.d.whitelist, "%s", dir.file("white.txt").c_str());
        std::snprintf(def.d.blacklist, sizeof def.d.blacklist, "%s", dir.file("black.txt").c_str());
        load_cc_rule_file(def.d.rule_file, &def.d);
        testsupport::write_file(dir.file("m.txt"), c.header + "\r\nx\r\n");
        FILE* f = std::fopen(dir.file("m.txt").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(evaluate_cc_rules(f, &def.d, CC_EVAL_HEADER | CC_EVAL_BODY | CC_EVAL_LISTS, c.envelope), c.weight)
            << c.envelope << " / " << c.header;
        std::fclose(f);
    }
}

TEST(CcRules, ErrorsAreReportedWithLineAndColumnAndTheOtherRulesLoad) {
    testsupport::ScratchDir dir("ccp");
    // The weights differ so that the sum tells which rules loaded. For the body "fine tail" the
    // correct rules give 1 + 3 = 4. The 50 would show up if the statement before the broken OR
    // were kept, and 100 or 200 if a broken line were scored.
    std::string rules =
        "IF SUBJECT CONTAINS special WEIGHT 1\r\n"
        "IF SUBJEKT CONTAINS special WEIGHT 100\r\n"
        "IF BODY CONTAINS fine WEIGHT 50\r\n"
        "   OR BODY CONTAINS x WEIGHTX\r\n"
        "IF BODY FOO tail WEIGHT 200\r\n"
        "IF BODY CONTAINS tail WEIGHT 3\r\n";
    testsupport::write_file(dir.file("rules.txt"), rules);
    cctest::definition def;
    std::vector<cc_parse_problem> problems;
    // One mistake is enough for a return value of 0, even though the other rules are loaded and
    // can be used.
    EXPECT_EQ(load_cc_rule_file(dir.file("rules.txt").c_str(), &def.d, &problems), 0);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_EQ(problems[0].column, 4);
    EXPECT_EQ(problems[0].code, CC_ERR_TEST_KIND);
    EXPECT_EQ(problems[1].line, 4);
    EXPECT_EQ(problems[1].column, 23);
    EXPECT_EQ(problems[1].code, CC_ERR_UNEXPECTED);
    EXPECT_EQ(problems[2].line, 5);
    EXPECT_EQ(problems[2].column, 9);
    EXPECT_EQ(problems[2].code, CC_ERR_COMPARISON);
    // The definition itself keeps the first problem; the others are found in the vector.
    EXPECT_EQ(def.d.error_line, 2);
    EXPECT_EQ(def.d.error_code, CC_ERR_TEST_KIND);
    // The rules without a mistake score; the broken ones are left out whole.
    EXPECT_EQ(score(rules, message(kPlain, "fine tail\r\n")).weight, 4);

    struct Case {
        const char* rules;
        int line;
        int code;
    } cases[] = {
        {"WEIGHTX\r\nIF BODY CONTAINS x\r\n", 1, CC_ERR_START},
        {"\r\n# note\r\n  OR BODY CONTAINS x\r\n", 3, CC_ERR_NO_STATEMENT},
        {"IF BODY CONTAINS a WEIGHT 1\r\nIF BODY CONTAINS\r\n", 2, CC_ERR_UNFINISHED},
    };
    for (const Case& c : cases) {
        testsupport::write_file(dir.file("r.txt"), c.rules);
        cctest::definition d;
        // The cases share the vector and the checks below read its first element, so nothing from
        // the previous case may remain.
        problems.clear();
        EXPECT_EQ(load_cc_rule_file(dir.file("r.txt").c_str(), &d.d, &problems), 0) << c.rules;
        ASSERT_FALSE(problems.empty()) << c.rules;
        EXPECT_EQ(problems[0].line, c.line) << c.rules;
        EXPECT_EQ(problems[0].code, c.code) << c.rules;
    }
    // A file that ends inside a statement keeps the complete rules before it.
    EXPECT_EQ(score("IF BODY CONTAINS a WEIGHT 1\r\nIF BODY CONTAINS\r\n", message(kPlain, "a\r\n")).weight, 1);
    // A file that is not there gives 0, the same as one with mistakes, so the return value alone
    // does not tell them apart.
    cctest::definition missing;
    EXPECT_EQ(load_cc_rule_file(dir.file("none.txt").c_str(), &missing.d), 0);
}

}  // namespace
