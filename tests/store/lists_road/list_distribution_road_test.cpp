// tolvane.exe -W distributes postings to a list of local and remote members,
// holds a moderated posting until the moderator sends the approved copy
// back, and counts a bounce to a member's VERP return address (and no
// forged one).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/core_program/core_program.h"

namespace {

using testsupport::file_names;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits until the pattern matches count files; their contents, in name order.
std::vector<std::string> wait_for_files(const std::string& directory, const char* pattern, size_t count) {
    // Polls every 100 ms for up to 600 rounds, about a minute, since the program works in its own
    // process. On a timeout it returns whatever is there, and more than count files may come back,
    // so callers check the size themselves.
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) {
        names = file_names(directory + "\\" + pattern);
        if (names.size() >= count) break;
        Sleep(100);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> texts;
    for (const std::string& name : names) texts.push_back(testsupport::read_file(directory + "\\" + name));
    return texts;
}

// The posting attached to a moderation notice.
std::string attached_posting(const std::string& notice) {
    size_t at = notice.find("Boundary=\"");
    size_t part = notice.find("Content-type: Message/RFC822\r\n\r\n");
    if (at == std::string::npos || part == std::string::npos) return "";
    // 10 is the length of Boundary=" and 32 below is that of the part's Content-type line with its
    // blank line (28 characters and two line ends). The line end before the closing boundary
    // belongs to the boundary and is left out of the posting.
    at += 10;
    std::string boundary = notice.substr(at, notice.find('"', at) - at);
    part += 32;
    return notice.substr(part, notice.find("\r\n--" + boundary, part) - part);
}

// A membership line in tab-separated form. The leading A marks an active member and turns to S on
// suspension; the bounce counter is the third of the sixteen option characters, so "--B" means one
// counted bounce.
std::string member_line(const std::string& address) {
    return "A\t" + address + "\t\t----------------\t0\t261201000000\t000000000000\t000000000000\t\t\r\n";
}

// Every test runs against a real server process with its own installation directory. Input goes in
// as queue files, and results are read from mailboxes, outgoing jobs and membership files, so each
// check has to wait for the program to get there.
class ListRoad : public testing::Test {
protected:
    // Must stay ahead of mail, whose initializer uses core.base: members are initialized in the
    // order they are declared.
    core_install core;
    core_process process;
    std::string mail = core.base.file("MAIL");
    // Numbers the queue files, POST1.101, POST2.101 and so on, so that a later submission never
    // overwrites one still waiting.
    int submitted = 0;

    void SetUp() override {
        CreateDirectoryA(mail.c_str(), nullptr);
        std::string users;
        // Local users with a mailbox directory each. boss is the moderator of the list mod, so
        // notices can be read from his mailbox.
        for (const char* user : {"ann", "bob", "boss"}) {
            CreateDirectoryA((mail + "\\" + user).c_str(), nullptr);
            users += std::string("U;") + user + ";" + user + "\n";
        }
        testsupport::write_file(mail + "\\ZEPHML.USR", users);
        testsupport::write_file(core.base.file("MODERATE.TOL"), "Please approve.\r\n");
        std::string lists = core.base.file("LISTS.TOL");
        // Three lists, one for each test. With VERP_MAXERRS 2 the first bounce is only counted and
        // the second suspends the member.
        testsupport::write_file(
            lists, "club\r\n    FILE: " + core.base.file("CLUB") + "\r\n    LIST_ID: 101\r\n    PREFIXING: 1\r\n"
                   "    PREFIX_STRING: [club]\r\n    LIST_HEADERS: 1\r\n\r\n"
                   "mod\r\n    FILE: " + core.base.file("MOD") + "\r\n    LIST_ID: 102\r\n    MODERATED: Y\r\n"
                   "    MOD_REDIRECT: Y\r\n    MODERATOR: boss@test.example\r\n\r\n"
                   "verp\r\n    FILE: " + core.base.file("VERP") + "\r\n    LIST_ID: 103\r\n    VERP_MODE: 1\r\n"
                   "    VERP_MAXERRS: 2\r\n");
        auto members = [&](const char* list, std::vector<std::string> addresses) {
            std::string text = std::string("# Tolvane List Membership File for list '") + list + "@test.example'\r\n";
            for (const std::string& a : addresses) text += member_line(a);
            testsupport::write_file(core.base.file(list) + ".MLF", text);
        };
        members("CLUB", {"ann@test.example", "bob@test.example", "far1@far.example", "far2@far.example"});
        members("MOD", {"ann@test.example"});
        members("VERP", {"far3@far.example"});
        // The membership files above are already in the current format. Version 100 keeps the
        // start-up from converting them as old lists.
        testsupport::write_file(core.base.file("TOLVANE.VIF"), "List_Version: 100\r\n");
        testsupport::write_file(core.base.file("TOLVANE.INI"),
                                "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() +
                                    "\r\nNEWMAIL_PATH: " + mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 1\r\nLISTFILE: " +
                                    lists + "\r\n\r\n[Domains]\r\n*: test.example\r\n");
        // All configuration, lists and mailboxes are written before this point, so the program
        // finds them complete when it starts.
        ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + core.base.path() + "\""));
    }
    void TearDown() override {
        // Without /F, taskkill only asks the process to close. Each test therefore also checks
        // that the program shuts down in order and returns 0 within 30 seconds.
        EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
        EXPECT_EQ(process.wait(30000), 0);
    }
    // Writes a job straight into the queue directory: the envelope sender after $$, the recipient
    // after T, a blank line, then the message. Bounces pass <> as the sender.
    void submit(const std::string& sender, const std::string& recipient, const std::string& message) {
        std::string name = core.queue() + "\\POST" + std::to_string(++submitted) + ".101";
        ASSERT_TRUE(testsupport::write_file(name, "$$ " + sender + "\r\nT " + recipient + "\r\n\r\n" + message));
    }
    std::string members(const char* list) { return testsupport::read_file(core.base.file(list) + ".MLF"); }
};

TEST_F(ListRoad, PostingReachesLocalMembersAndOneOutgoingJob) {
    submit("poster@far.example", "club@test.example",
           "From: Poster <poster@far.example>\r\nTo: club@test.example\r\nSubject: Hello\r\n\r\nTo everyone.\r\n");
    for (const char* user : {"ann", "bob"}) {
        std::vector<std::string> copies = wait_for_files(mail + "\\" + user, "*.CNM", 1);
        ASSERT_EQ(copies.size(), 1u) << user;
        EXPECT_TRUE(has(copies[0], "Subject: [club] Hello\r\n")) << copies[0];
        EXPECT_TRUE(has(copies[0], "X-listname: <club@test.example>\r\n"));
        EXPECT_TRUE(has(copies[0], "\r\n\r\nTo everyone.\r\n"));
    }
    // The remote members share one job for the outside.
    std::vector<std::string> outgoing = wait_for_files(core.queue(), "MO*.QCF", 1);
    ASSERT_EQ(outgoing.size(), 1u);
    EXPECT_TRUE(has(outgoing[0], "far1@far.example")) << outgoing[0];
    EXPECT_TRUE(has(outgoing[0], "far2@far.example")) << outgoing[0];
    std::vector<std::string> data = wait_for_files(core.queue(), "MO*.QDF", 1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_TRUE(has(data[0], "X-listname: <club@test.example>\r\n"));
}

TEST_F(ListRoad, ModeratedPostingWaitsForTheApprovedCopy) {
    submit("stranger@far.example", "mod@test.example",
           "From: stranger@far.example\r\nSubject: Publish me\r\nMessage-ID: <m1@far.example>\r\n\r\nThe news.\r\n");
    std::vector<std::string> notices = wait_for_files(mail + "\\boss", "*.CNM", 1);
    ASSERT_EQ(notices.size(), 1u);
    const std::string& notice = notices[0];
    EXPECT_TRUE(has(notice, "Subject: Submission to list 'mod@test.example'")) << notice;
    std::string held = attached_posting(notice);
    ASSERT_EQ(held.rfind("X-List-Approval: ", 0), 0u) << held;

    // A forged approval is held again: the moderator gets a second notice.
    std::string forged = held;
    // Index 17 is the first character of the approval value, after the 15 characters of the field
    // name, the colon and the space. Switching between a and b changes it whatever it was.
    forged[17] = forged[17] == 'a' ? 'b' : 'a';
    submit("boss@test.example", "mod@test.example", forged);
    // The second notice shows that the forged copy has been dealt with. Only then does an empty
    // mailbox for ann prove that it was not distributed.
    ASSERT_EQ(wait_for_files(mail + "\\boss", "*.CNM", 2).size(), 2u);
    EXPECT_TRUE(file_names(mail + "\\ann\\*.CNM").empty());

    submit("boss@test.example", "mod@test.example", held);
    std::vector<std::string> copies = wait_for_files(mail + "\\ann", "*.CNM", 1);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(has(copies[0], "\r\n\r\nThe news.\r\n")) << copies[0];
    EXPECT_FALSE(has(copies[0], "X-List-Approval"));
}

TEST_F(ListRoad, BounceToTheVerpAddressCountsAgainstTheMember) {
    submit("poster@far.example", "verp@test.example", "From: poster@far.example\r\nSubject: s\r\n\r\nx\r\n");
    std::vector<std::string> outgoing = wait_for_files(core.queue(), "MO*.QCF", 1);
    ASSERT_EQ(outgoing.size(), 1u);
    size_t from = outgoing[0].find("FR: verp.");
    ASSERT_NE(from, std::string::npos) << outgoing[0];
    // Adding 4 skips "FR: " and keeps "verp."; the address ends at the line end. The .103. checked
    // next is the LIST_ID of this list.
    std::string verp = outgoing[0].substr(from + 4, outgoing[0].find_first_of("\r\n", from) - from - 4);
    ASSERT_TRUE(has(verp, ".103.")) << verp;

    std::string bounce = "From: MAILER-DAEMON@far.example\r\nSubject: failure\r\n\r\nUser unknown.\r\n";
    // A wrong hash changes nothing and is not delivered anywhere.
    std::string forged = verp;
    size_t at = forged.find('@');
    // The hash ends the local part, so the character before the @ is its last digit.
    forged[at - 1] = forged[at - 1] == '0' ? '1' : '0';
    submit("<>", forged, bounce);
    // Had the forged bounce counted too, these two would have reached the limit of 2, and the
    // member would be suspended instead of active with counter B.
    submit("<>", verp, bounce);
    for (int i = 0; i < 600 && !has(members("VERP"), "far3@far.example\t\t--B"); ++i) Sleep(100);
    EXPECT_TRUE(has(members("VERP"), "A\tfar3@far.example\t\t--B")) << members("VERP");
    submit("<>", verp, bounce);
    for (int i = 0; i < 600 && !has(members("VERP"), "S\tfar3@far.example"); ++i) Sleep(100);
    // Suspension also resets the counter, so the third option character is a dash again.
    EXPECT_TRUE(has(members("VERP"), "S\tfar3@far.example\t\t---")) << members("VERP");
    // The bounces were consumed: no notices and nothing left to deliver.
    for (int i = 0; i < 300 && !file_names(core.queue() + "\\MG*.QCF").empty(); ++i) Sleep(100);
    EXPECT_TRUE(file_names(core.queue() + "\\MG*.QCF").empty());
    // The one outgoing job left is the posting's own copy to far3, so none of the bounces produced
    // mail to the outside.
    EXPECT_EQ(file_names(core.queue() + "\\MO*.QCF").size(), 1u);
}

}  // namespace
