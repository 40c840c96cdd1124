// Rule files: what each line kind reads as, the lines that are dropped (and
// reported with their numbers), and files that the writer stores and reads
// back byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mailcore/store/rules/rule_file.h"
#include "tests/support/test_support.h"

namespace {

// Copies each record by value, so the result stays usable after dlist_clear. The cast is
// unchecked: the list must hold filter_rule elements.
std::vector<filter_rule> rules_of(const list_header& list) {
    std::vector<filter_rule> rules;
    for (list_node* n = list.first; n; n = n->next) rules.push_back(*static_cast<filter_rule*>(dlist_element(&list, n)));
    return rules;
}

struct loaded {
    std::vector<filter_rule> rules;
    std::vector<int> dropped;
    std::string title;
};

// Sends the text through the real file loader by way of a scratch file. The list starts zeroed and
// is set up by load_rule_file; rules and title are copied into the result before the list is
// cleared.
loaded load_text(const std::string& text) {
    testsupport::ScratchDir dir("rul");
    testsupport::write_file(dir.file("R.RUL"), text);
    list_header list{};
    char title[kRuleTitleSize];
    loaded result;
    load_rule_file(&list, dir.file("R.RUL").c_str(), title, &result.dropped);
    result.rules = rules_of(list);
    result.title = title;
    dlist_clear(&list);
    return result;
}

// For lines expected to be valid. EXPECT is used because ASSERT needs a void function, so after a
// failed parse the caller's checks still run, on whatever the rule then holds.
filter_rule parsed(const char* line) {
    filter_rule rule;
    EXPECT_EQ(parse_rule_line(line, &rule), 1) << line;
    return rule;
}

TEST(RuleFile, HeaderRuleWithQuotesAndNot) {
    filter_rule r = parsed("If not header FS contains \"big offer\" Move \"bob smith\"");
    EXPECT_EQ(r.kind, RULE_HEADER);
    EXPECT_EQ(r.condition.header.mask, static_cast<uint32_t>(HDR_FROM | HDR_SUBJECT));
    EXPECT_EQ(r.flags, RULE_NOT);
    EXPECT_EQ(r.action, ACT_MOVE);
    EXPECT_STREQ(r.condition.header.text, "big offer");
    EXPECT_STREQ(r.parameter, "bob smith");
    char line[512];
    format_rule_line(r, line, sizeof line);
    // The writer does not keep the input's spelling: FS was read bare but comes back in quotes.
    EXPECT_STREQ(line, "If not header \"FS\" contains \"big offer\" Move \"bob smith\"");
}

// The table compares kind, flags and action, and also pins how loose the grammar is: keywords in
// either case, older with or without than, color for colour, texts bare or quoted. Labels and
// comments carry action 0, and an empty line counts as a comment.
TEST(RuleFile, EveryConditionKindReads) {
    struct Case {
        const char* line;
        uint16_t kind, flags, action;
    } cases[] = {
        {"IF HEADER tre IS x@y Delete", RULE_HEADER, 0, ACT_DELETE},
        {"if expression body matches \"*free*\" Copy spam", RULE_EXPRESSION, 0, ACT_COPY},
        {"If expression headers matches \"X-SPAM*\" Exit", RULE_EXPRESSION, 0, ACT_EXIT},
        {"If date absolute between 050102030405 and 040101000000 Exit", RULE_DATE, 0, ACT_EXIT},
        {"If date between 9 and 3 Exit", RULE_DATE, 0, ACT_EXIT},
        {"If age absolute older than 991231235959 Exit", RULE_AGE, 0, ACT_EXIT},
        {"If age older 14 Exit", RULE_AGE, 0, ACT_EXIT},
        {"If ListScan \"@C:\\lists\\friends.txt\" Goto friends", RULE_LIST_SCAN, 0, ACT_GOTO},
        {"If attribute 2048 Highlight 3", RULE_ATTRIBUTE, 0, ACT_HIGHLIGHT},
        {"If color 4 Expire", RULE_COLOUR, 0, ACT_EXPIRE},
        {"If size > 100000 Delete", RULE_SIZE, 0, ACT_DELETE},
        {"If attachment ExtnPart lists \".exe,.scr\" DeleteAttmt", RULE_ATTACHMENT, 0, ACT_DELETE_ATTACHMENT},
        {"Label friends", RULE_LABEL, 0, 0},
        {"Always Exit", RULE_ALWAYS, 0, ACT_EXIT},
        {"Disabled Always Exit", RULE_ALWAYS, RULE_DISABLED, ACT_EXIT},
        {"disabled if not size < 10 LogicalAnd", RULE_SIZE, RULE_DISABLED | RULE_NOT, ACT_LOGICAL_AND},
        {"# a comment", RULE_COMMENT, 0, 0},
        {"", RULE_COMMENT, 0, 0},
        {"; another", RULE_COMMENT, 0, 0},
    };
    for (const Case& c : cases) {
        filter_rule r = parsed(c.line);
        EXPECT_EQ(r.kind, c.kind) << c.line;
        EXPECT_EQ(r.flags, c.flags) << c.line;
        EXPECT_EQ(r.action, c.action) << c.line;
    }
    filter_rule date = parsed("If date absolute between 050102030405 and 040101000000 Exit");
    // Years count from 1900: 040101000000 gives 104, and 050102030405 gives 105 with 5 as its
    // seconds.
    EXPECT_EQ(date.condition.date.dates[0].year, 104);  // the earlier first
    EXPECT_EQ(date.condition.date.dates[1].year, 105);
    EXPECT_EQ(date.condition.date.dates[1].second, 5);
    filter_rule relative = parsed("If date between 9 and 3 Exit");
    EXPECT_EQ(relative.condition.date.relative.larger, 9);
    EXPECT_EQ(relative.condition.date.relative.smaller, 3);
    EXPECT_EQ(parsed("If age absolute older than 991231235959 Exit").condition.age.date.year, 99);
    // The operator is kept as a sign: 1 for > and -1 for <.
    EXPECT_EQ(parsed("If size > 100000 Delete").condition.size.comparison, 1);
    EXPECT_EQ(parsed("If size < 100000 Delete").condition.size.comparison, -1);
    EXPECT_EQ(parsed("If attachment ExtnPart lists \".exe,.scr\" DeleteAttmt").condition.attachment.mode,
              static_cast<uint32_t>(ATT_EXTENSION | ATT_LIST));
    EXPECT_EQ(parsed("If attachment FullName matches \"*.pdf\" SaveAttmt @C:\\x").condition.attachment.mode,
              static_cast<uint32_t>(ATT_FULL_NAME | ATT_PATTERN));
    EXPECT_STREQ(parsed("# a comment").condition.text, "a comment");
}

TEST(RuleFile, LinesThatAreNoRule) {
    const char* lines[] = {
        "If header F contains x Explode",        // unknown action
        "If header F near x Delete",             // neither is nor contains
        "If expression all matches x Delete",    // unknown scope
        "If expression body x Delete",           // MATCHES missing
        "If date absolute between 0501 and 040101000000 Exit",  // short date
        "Label",                                 // no name
        "Whenever Exit",                         // unknown statement
        "If header F contains \"open quote Delete",
        "If",
    };
    // Only the result 0 is checked; what r holds after a refused line is not relied on.
    for (const char* line : lines) {
        filter_rule r;
        EXPECT_EQ(parse_rule_line(line, &r), 0) << line;
    }
}

TEST(RuleFile, DamagedLinesAreReportedAndTheRestLoads) {
    loaded file = load_text(
        "My rules\r\n"
        "If header S contains hello Copy bob\r\n"
        "If header S contains hello Explode\r\n"
        "If header S\r\n"
        "  contains bye Delete\r\n"
        "Nonsense here\r\n"
        "Always Exit\r\n");
    EXPECT_EQ(file.title, "My rules");
    EXPECT_EQ(file.dropped, (std::vector<int>{3, 6}));
    // Three good rules and the RULE_END record that the loader appends. ASSERT stops the test here
    // because the lines below index into the vector.
    ASSERT_EQ(file.rules.size(), 4u);
    EXPECT_EQ(file.rules[0].action, ACT_COPY);
    EXPECT_STREQ(file.rules[1].condition.header.text, "bye");  // joined from its continuation line
    EXPECT_EQ(file.rules[2].kind, RULE_ALWAYS);
    EXPECT_EQ(file.rules[3].kind, RULE_END);
}

TEST(RuleFile, MissingFileAndTitleOnlyGiveTheEndRecord) {
    list_header list{};
    // A file that cannot be opened still yields a list with one RULE_END record. A null title is
    // accepted, and so is leaving out the vector for dropped lines.
    load_rule_file(&list, "C:\\no\\such\\RULES.TOL", nullptr);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(static_cast<filter_rule*>(dlist_element(&list, list.first))->kind, RULE_END);
    dlist_clear(&list);
    loaded file = load_text("Only a title\r\n");
    ASSERT_EQ(file.rules.size(), 1u);
    EXPECT_EQ(file.rules[0].kind, RULE_END);
}

// Every kind, flags, quotes and backslashes in texts: the file the writer
// makes reads back into the same records and is written again byte for byte.
TEST(RuleFile, WrittenFileRoundTripsByteForByte) {
    // This has to be in the writer's own spelling already, or the byte comparison fails: texts in
    // quotes with inner quotes and backslashes escaped, an empty pair of quotes for no parameter,
    // and the absolute date rule broken before its action, which follows on the next line after
    // three spaces.
    const std::string text =
        "Global \"rules\"\n"
        "# checked every morning\n"
        "Label \"start\"\n"
        "If not header \"FCTSRE\" is \"a \\\"quoted\\\" \\\\ text\" Move \"bob\"\n"
        "Disabled If expression both matches \"*[0-9]+*\" Dialog \"digits ~~ seen\"\n"
        "If expression body matches \"*Viagra*\" Delete \"\"\n"
        "If expression headers matches \"X-MAILER: *\" LogicalAnd \"\"\n"
        "If date absolute between 991231235959 and 050102030405\n"
        "   Exit \"\"\n"
        "If not date between 3 and 9 Exit \"\"\n"
        "If age absolute older than 010101000000 Expire \"\"\n"
        "If age older than 30 Expire \"\"\n"
        "If ListScan \"@C:\\\\lists\\\\vip.txt\" Call \"start\"\n"
        "If attribute 2048 Highlight \"3\"\n"
        "If colour 4 RunDaemon \"x.dll\"\n"
        "If size > 100000 SaveAttmt \"@C:\\\\saved\"\n"
        "If size = 5 Return \"\"\n"
        "If attachment FullName matches \"*.pdf\" SaveAttmt \"@C:\\\\pdf\"\n"
        "If attachment NamePart contains \"invoice\" SkipNext \"\"\n"
        "If attachment ExtnPart lists \".exe,.scr\" DeleteAttmt \"\"\n"
        "Always InsertText \"C:\\\\disclaimer.txt\"\n";
    testsupport::ScratchDir dir("rrt");
    std::string first = dir.file("FIRST.RUL"), second = dir.file("SECOND.RUL");
    ASSERT_TRUE(testsupport::write_file(first, text));
    list_header list{};
    char title[kRuleTitleSize];
    std::vector<int> dropped;
    load_rule_file(&list, first.c_str(), title, &dropped);
    EXPECT_TRUE(dropped.empty());
    // Nineteen records from the text, comment and label among them, plus RULE_END; the date rule
    // split over two lines counts once.
    EXPECT_EQ(list.count, 20u);
    ASSERT_EQ(write_rule_file(&list, second.c_str(), title), 1);
    std::string written = testsupport::read_file(second);
    std::string expected;
    // The literal has bare line feeds, which the reader accepts, but the writer ends lines with CR
    // LF, so each line feed gets a CR before it.
    for (char c : text) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_EQ(written, expected);
    std::vector<filter_rule> before = rules_of(list);
    dlist_clear(&list);
    load_rule_file(&list, second.c_str(), title);
    std::vector<filter_rule> after = rules_of(list);
    ASSERT_EQ(after.size(), before.size());
    // memcmp also covers padding and condition bytes that a kind does not use, so both loads must
    // leave the same values there too.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(std::memcmp(&after[i], &before[i], sizeof after[i]), 0) << i;
    dlist_clear(&list);
}

// Two-digit years are placed in a century: 05 becomes 105 (2005), while 80 stays 80 (1980).
// Formatting turns 105 back into 05.
TEST(RuleFile, YearsBeforeAndAfter2000) {
    filter_rule r = parsed("If age absolute older than 050607080910 Exit");
    EXPECT_EQ(r.condition.age.date.year, 105);
    char line[256];
    format_rule_line(r, line, sizeof line);
    EXPECT_STREQ(line, "If age absolute older than 050607080910 Exit \"\"");
    EXPECT_EQ(parsed("If age absolute older than 800101000000 Exit").condition.age.date.year, 80);
}

TEST(RuleFile, FailedWriteKeepsTheOldFile) {
    testsupport::ScratchDir dir("rrw");
    std::string path = dir.file("RULES.TOL");
    testsupport::write_file(path, "old\r\n");
    list_header empty{};
    dlist_init(&empty, sizeof(filter_rule), LIST_COPY_BLOCK, 0);
    // The list has no records at all, not even the RULE_END that a load leaves behind. Writing it
    // returns 0, and the old bytes must still be on disk afterwards.
    EXPECT_EQ(write_rule_file(&empty, path.c_str(), "new"), 0);
    EXPECT_EQ(testsupport::read_file(path), "old\r\n");
    EXPECT_EQ(write_rule_file(&empty, (dir.file("missing") + "\\R.TOL").c_str(), "new"), 0);
}

}  // namespace
