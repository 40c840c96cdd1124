// The engine on message files: single and multipart scans, the weight and
// diagnostic lines, the actions and their counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/content_control/cc_engine.h"
#include "mailcore/store/content_control/cc_rules.h"
#include "tests/support/test_support.h"

namespace {

// Names of the plain files in a directory, without sub-directories. The first entry comes from
// FindFirstFileA itself, hence the loop that tests at its end. A missing directory gives an empty
// result, just like one without files.
std::vector<std::string> files_in(const std::string& directory) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((directory + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The header with the line end of its last line but without the blank line. The message must
// contain a blank line: otherwise npos + 2 wraps to 1 and only the first character comes back.
std::string header_of(const std::string& message) { return message.substr(0, message.find("\r\n\r\n") + 2); }

// Runs the engine on real files in a scratch base directory. definition() and rules() only write
// files, so a test calls load_cc_definitions after them and scans last. The counters and the
// definition list outlast a test, hence the reset before and the release after.
class CcEngine : public testing::Test {
protected:
    void SetUp() override {
        set_base_directory(base.path().c_str());
        reset_core_counters();
    }
    void TearDown() override { release_cc_definitions(); }

    void definition(const char* name, const std::string& keys) { testsupport::write_file(base.file(name), keys); }
    void rules(const char* name, const std::string& text) { testsupport::write_file(base.file(name), text); }
    // The same file is overwritten on each call, and a scan may rewrite it, so an earlier message
    // is gone once the next one is made.
    std::string message(const std::string& text) {
        testsupport::write_file(base.file("MSG.QDF"), text);
        return base.file("MSG.QDF");
    }
    testsupport::ScratchDir base{"cce"};
};

TEST_F(CcEngine, WeightLinesAndBars) {
    // The bar shows how often the trigger fits into the size of the weight, padded to four places:
    // 35 against 10 gives three marks, 25 gives two. The sign picks the UC or AC header. 9999 and
    // -9999 stand for a hit in the black or white list and fill the bar.
    struct Case {
        int weight, trigger;
        const char* line;
    } cases[] = {
        {35, 10, "X-UC-Weight: [### ] 35"}, {25, 10, "X-UC-Weight: [##  ] 25"},
        {10, 10, "X-UC-Weight: [#   ] 10"}, {-25, 10, "X-AC-Weight: [##  ] -25"},
        {9999, 10, "X-UC-Weight: [####] (Blacklisted) 9999"},
        {-9999, 10, "X-AC-Weight: [####] (Whitelisted) -9999"},
    };
    for (const Case& c : cases) EXPECT_EQ(cc_weight_line(c.weight, c.trigger), c.line) << c.weight;
}

TEST_F(CcEngine, SinglePartMarksAndOnlyTheLastDefinitionsLinesRemain) {
    rules("ONE.CCR", "IF SUBJECT CONTAINS offer WEIGHT 35\r\n");
    rules("TWO.CCR", "IF BODY HAS cheap WEIGHT 12\r\n");
    // Flags = 20 is 4, the weight line, plus 16, the diagnostic line. The enabled bit is missing
    // from it, but a definition without an Enabled key is active all the same.
    definition("A.PNC", "Order = 1\r\nRuleFile = ONE.CCR\r\nTriggerWeight = 10\r\nFlags = 20\r\n");
    definition("B.PNC",
               "Order = 2\r\nRuleFile = TWO.CCR\r\nTriggerWeight = 10\r\nFlags = 20\r\nAction = 1\r\n"
               "Parameter = X-Spam: yes\r\n");
    load_cc_definitions(nullptr);
    // The body holds a zero byte in the middle. Building the string from the array size keeps it,
    // where a plain C string would stop there; the 1 taken off is the closing zero of the literal.
    static const char raw[] = "cheap things\r\n\0binary stays\r\n";
    std::string body(raw, sizeof raw - 1);
    std::string path = message("From: a@far.example\r\nSubject: Big offer\r\nX-UC-Weight: old\r\n\r\n" + body);
    EXPECT_EQ(scan_cc_single(nullptr, path.c_str()), 0);
    std::string marked = testsupport::read_file(path);
    // The first definition scored 35, but its lines have been replaced by those of the second, and
    // the old X-UC-Weight line that came with the message is gone too. X-Spam is the Parameter
    // text that Action 1 adds.
    EXPECT_EQ(header_of(marked),
              "From: a@far.example\r\nSubject: Big offer\r\nX-UC-Weight: [#   ] 12\r\n"
              "X-CC-Diagnostic: Body has \"cheap\" (12)\r\nX-Spam: yes\r\n");
    EXPECT_EQ(marked.substr(marked.find("\r\n\r\n") + 4), body);
    // Each hit is counted in one counter only: 35 is at least twice the trigger of 10, while 12
    // merely reaches it.
    EXPECT_EQ(core_counter_value(CTR_UCC_TRIGGERS_2X), 1);  // 35 against 10
    EXPECT_EQ(core_counter_value(CTR_UCC_TRIGGERS), 1);     // 12 against 10
}

TEST_F(CcEngine, BlackListKillsAndHeaderSendersAreNeverWhiteListed) {
    rules("R.CCR", "IF BODY CONTAINS x WEIGHT 50\r\n");
    testsupport::write_file(base.file("WHITE.TXT"), "*@friends.example\r\n");
    testsupport::write_file(base.file("BLACK.TXT"), "spam@bad.example\r\n");
    definition("A.PNC",
               "Order = 1\r\nRuleFile = R.CCR\r\nWhitelist = WHITE.TXT\r\nBlacklist = BLACK.TXT\r\n"
               "TriggerWeight = 10\r\nFlags = 8\r\nAction = 5\r\n");
    definition("B.PNC", "Order = 2\r\nRuleFile = R.CCR\r\nTriggerWeight = 10\r\nAction = 5\r\n");
    load_cc_definitions(nullptr);
    // Without a job the envelope sender is empty: from a header alone no
    // one is white-listed, and the body scores.
    std::string path = message("From: pal@friends.example\r\n\r\nx\r\n");
    // The result 1 says the message was dealt with by the action, here Action 5, and 0 that it
    // goes on. Had the From line been enough for the white list, the body's 50 points would not
    // have counted for the first definition.
    EXPECT_EQ(scan_cc_single(nullptr, path.c_str()), 1);
    path = message("From: spam@bad.example\r\n\r\nclean\r\n");
    // This body has no "x" and scores nothing, so the 1 can only come from the black list, which
    // does accept the sender in the header.
    EXPECT_EQ(scan_cc_single(nullptr, path.c_str()), 1);
    EXPECT_EQ(core_counter_value(CTR_UCC_BLACKLIST), 1);
}

TEST_F(CcEngine, HtmlOnlyBase64MessageIsScannedDecodedAndStripped) {
    // The first rule can match only after decoding: dropping the tags and turning &nbsp; into a
    // blank makes "free money" of "fr<b>e</b>e&nbsp;money". The rules worth 100 and 1000 must stay
    // silent: one comment is not enough for HTMLCOMMENTS 1, and "<b>" is no longer in the stripped
    // text.
    rules("R.CCR",
          "IF BODY CONTAINS \"free money\" WEIGHT 7\r\nIF TEST \"LAZYHTML STRICT\" WEIGHT 3\r\n"
          "IF TEST \"HTMLCOMMENTS 1\" WEIGHT 100\r\nIF BODY CONTAINS \"<b>\" WEIGHT 1000\r\n");
    definition("A.PNC", "RuleFile = R.CCR\r\nTriggerWeight = 50\r\nFlags = 16\r\n");
    load_cc_definitions(nullptr);
    // "<p>fr<b>e</b>e&nbsp;money<img src=http://x.example/a.gif><!-- c --></p>" in Base64.
    std::string html = "<p>fr<b>e</b>e&nbsp;money<img src=http://x.example/a.gif><!-- c --></p>";
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    // Packs three bytes into 24 bits and writes them as four 6-bit digits; "<p>" gives 15, 7, 0,
    // 62, which is "PHA+". The 71 bytes leave two for the last group, so it ends in a single "=".
    for (size_t i = 0; i < html.size(); i += 3) {
        uint32_t n = static_cast<unsigned char>(html[i]) << 16;
        if (i + 1 < html.size()) n |= static_cast<unsigned char>(html[i + 1]) << 8;
        if (i + 2 < html.size()) n |= static_cast<unsigned char>(html[i + 2]);
        encoded += alphabet[(n >> 18) & 63];
        encoded += alphabet[(n >> 12) & 63];
        encoded += i + 1 < html.size() ? alphabet[(n >> 6) & 63] : '=';
        encoded += i + 2 < html.size() ? alphabet[n & 63] : '=';
    }
    std::string path = message("From: a@far.example\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                               encoded + "\r\n");
    EXPECT_EQ(scan_cc_single(nullptr, path.c_str()), 0);
    std::string marked = testsupport::read_file(path);
    // The line end right after the second entry shows that no further rule matched. The total of
    // 10 is below the trigger of 50, so the diagnostic line does not depend on reaching the
    // trigger.
    EXPECT_TRUE(contains(marked, "X-CC-Diagnostic: Body contains \"free money\" (7), Test 'LAZYHTML STRICT' (3)\r\n"))
        << marked;
    EXPECT_TRUE(contains(marked, encoded)) << "the body stays as it was";
}

TEST_F(CcEngine, NestedMultipartTextPartsAreScannedAndOthersSkipped) {
    // The expected total is 5 + 9 = 14. "winner" is split by a soft line break and found only once
    // quoted-printable is decoded. "claim" stands in the plain part and "prize" in the HTML part,
    // so HASALL has to gather its words across parts. The 100 for "attachment" must not appear, as
    // that part is not text.
    rules("R.CCR", "IF BODY HAS winner WEIGHT 5\r\nIF BODY HAS attachment WEIGHT 100\r\nIF BODY HASALL prize,claim WEIGHT 9\r\n");
    definition("A.PNC", "RuleFile = R.CCR\r\nTriggerWeight = 10\r\nFlags = 20\r\nAction = 5\r\n");
    load_cc_definitions(nullptr);
    std::string text =
        "From: a@far.example\r\nContent-Type: multipart/mixed; boundary=\"outer\"\r\n\r\npreamble winner\r\n"
        "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
        "--inner\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "You are a win=\r\nner, claim=20it\r\n"
        "--inner\r\nContent-Type: text/html\r\n\r\n<p>your <i>prize</i></p>\r\n--inner--\r\n"
        "--outer\r\nContent-Type: application/octet-stream\r\n\r\nattachment\r\n--outer--\r\nepilogue\r\n";
    std::string path = message(text);
    EXPECT_EQ(scan_cc_multipart(nullptr, path.c_str()), 1);
    std::string marked = testsupport::read_file(path);
    EXPECT_TRUE(contains(marked, "X-UC-Weight: [#   ] 14\r\n")) << marked;
    EXPECT_TRUE(contains(marked, "Body has \"winner\" (5), Body has all \"prize,claim\" (9)")) << marked;
}

TEST_F(CcEngine, LargePartsAndCountlessPartsAreScannedToTheirEnd) {
    rules("R.CCR", "IF BODY HAS needle WEIGHT 5\r\nIF BODY HAS lastword WEIGHT 7\r\n");
    definition("A.PNC", "RuleFile = R.CCR\r\nTriggerWeight = 100\r\nFlags = 16\r\nLBL_Size = 100\r\n");
    load_cc_definitions(nullptr);
    std::string text = "From: a@far.example\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    // One part of 1.5 MB (kept in a temporary file while scanned) with its
    // word at the end, then 300 small parts with a word in the last.
    text += "--b\r\nContent-Type: text/plain\r\n\r\n";
    // Each line has 49 characters and a line end, 51 bytes, which makes 1,530,000 bytes in all.
    for (int i = 0; i < 30000; ++i) text += "filler line of text that is fifty characters long\r\n";
    text += "the needle\r\n";
    // The last part is left open here, so the "lastword" line added below still belongs to part
    // 299.
    for (int i = 0; i < 300; ++i) text += "--b\r\nContent-Type: text/plain\r\n\r\npart " + std::to_string(i) + "\r\n";
    text += "lastword\r\n--b--\r\n";
    std::string path = message(text);
    // 5 + 7 = 12 stays below the trigger of 100 and no action runs. Both words in one diagnostic
    // line prove that the large part and the last small one were read to their ends.
    EXPECT_EQ(scan_cc_multipart(nullptr, path.c_str()), 0);
    EXPECT_TRUE(contains(testsupport::read_file(path), "X-CC-Diagnostic: Body has \"needle\" (5), Body has \"lastword\" (7)"));
}

TEST_F(CcEngine, QuarantineCopiesTheMessageAndAFailedOneKeepsTheJob) {
    rules("R.CCR", "IF BODY CONTAINS bad WEIGHT 20\r\n");
    // Neither of the two folder levels exists yet, so the action has to create both.
    std::string quarantine = base.file("HOLD\\DEEP");
    definition("A.PNC", "RuleFile = R.CCR\r\nTriggerWeight = 10\r\nAction = 4\r\nParameter = " + quarantine + "\r\n");
    load_cc_definitions(nullptr);
    std::string path = message("From: a@far.example\r\n\r\nbad\r\n");
    EXPECT_EQ(scan_cc_single(nullptr, path.c_str()), 1);
    std::vector<std::string> held = files_in(quarantine);
    ASSERT_EQ(held.size(), 1u);
    // The copy is compared with the message file as it is after the scan; quarantining leaves that
    // file in place.
    EXPECT_EQ(testsupport::read_file(quarantine + "\\" + held[0]), testsupport::read_file(path));

    // A file where the directory should be: reported, and the job goes on.
    release_cc_definitions();
    testsupport::write_file(base.file("BLOCKED"), "a file");
    definition("A.PNC", "RuleFile = R.CCR\r\nTriggerWeight = 10\r\nAction = 4\r\nParameter = " +
                            base.file("BLOCKED") + "\r\n");
    load_cc_definitions(nullptr);
    // Removes earlier messages, so the search below finds only what this scan reported.
    clear_system_messages();
    // The weight of 20 does reach the trigger, as before; the answer is 0 only because the copy
    // could not be made.
    EXPECT_EQ(scan_cc_single(nullptr, path.c_str()), 0);
    bool reported = false;
    list_header* list = system_message_list();
    for (list_node* n = list->first; n; n = n->next)
        reported |= contains(static_cast<system_message*>(dlist_element(list, n))->text, "UCC: Bad directory");
    EXPECT_TRUE(reported);
}

TEST_F(CcEngine, RuleFileChangesAreReloadedAndErrorsReported) {
    rules("R.CCR", "IF BODY CONTAINS one WEIGHT 20\r\n");
    definition("A.PNC", "RuleFile = R.CCR\r\nTriggerWeight = 10\r\nAction = 5\r\n");
    load_cc_definitions(nullptr);
    std::string path = message("From: a@far.example\r\n\r\none two\r\n");
    EXPECT_EQ(scan_cc_single(nullptr, path.c_str()), 1);
    // The definitions stay loaded while their rule file changes. The message still contains "one",
    // so a scan with the old rules would return 1 again. It also contains "two": were the misspelt
    // line taken as a rule, its 20 points would trigger the action as well.
    rules("R.CCR", "IF BODY CONTAINS three WEIGHT 20\r\nIF BODY CONTAINZ two WEIGHT 20\r\n");
    clear_system_messages();
    EXPECT_EQ(scan_cc_single(nullptr, path.c_str()), 0);
    // Columns count from 1: "IF BODY " fills the first eight, so the unknown word CONTAINZ begins
    // at column 9 of the second line.
    bool reported = false;
    list_header* list = system_message_list();
    for (list_node* n = list->first; n; n = n->next)
        reported |= contains(static_cast<system_message*>(dlist_element(list, n))->text,
                             "Content control: syntax error, line 2 in R.CCR (column 9");
    EXPECT_TRUE(reported);
}

}  // namespace
