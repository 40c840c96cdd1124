// Distribution of postings: who gets a copy, in how many jobs, what the
// copy's header says, and which postings the list refuses or drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "mailcore/engine/crypto/rotor.h"
#include "mailcore/store/lists/list_subject.h"
#include "tests/store/lists/distribution_fixture.h"

using namespace listtest;

namespace {

// Mixes fields that the copy keeps, rewrites, turns into comments or strips. The subject already
// has the [club] prefix after a reply marker, so it must come out unchanged.
const char* kPosting =
    "From: Poster Person <poster@far.example>\r\n"
    "To: club@lists.example\r\n"
    "Cc: other@far.example\r\n"
    "Subject: Re: [club] Hello\r\n"
    "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
    "X-Mailer: Writer 2\r\n"
    "X-Password: secret\r\n"
    "Organization: Far Away\r\n"
    "Content-Type: text/plain\r\n"
    "X-Private: kept only without stripping\r\n"
    "\r\n"
    "Hello members.\r\n";

// Joins the recipients of all jobs, so a test need not know which job got which member. A set
// hides duplicates, so the tests count recipients per job as well.
std::set<std::string> all_recipients(const std::vector<list_job>& jobs) {
    std::set<std::string> out;
    for (const list_job& j : jobs) out.insert(j.recipients.begin(), j.recipients.end());
    return out;
}

TEST_F(Distribution, FanOutSharesActiveMembersAmongJobsWithTheListHeader) {
    load("club\n    FILE: " + dir.file("CLUB") + "\n    FANOUT: 2\n    PREFIXING: 1\n    PREFIX_STRING: [club]\n"
         "    ERRORS_TO: owner@lists.example\n    LIST_HEADERS: 1\n    LIST_HELP: http://lists.example/help\n");
    // Three of the seven get no copy: the poster through the option N in second place, gone
    // through status S and nomail through status N. Four remain for two jobs.
    add_members("club", {"ann@lists.example", "bob@far.example", "cy@far.example", "poster@far.example/-N",
                         "gone@far.example/S:", "nomail@far.example/N:", "dee@lists.example"});
    std::string error;
    ASSERT_EQ(post("club", kPosting, &error), 0) << error;
    std::vector<list_job> queued = jobs();
    ASSERT_EQ(queued.size(), 2u);
    // Suspended, no-mail members and the poster who asked for no own copy
    // are left out; the rest share the two jobs.
    EXPECT_EQ(all_recipients(queued), (std::set<std::string>{"ann@lists.example", "bob@far.example",
                                                              "cy@far.example", "dee@lists.example"}));
    for (const list_job& j : queued) {
        // Two in each of two jobs makes four, the same as the number of distinct addresses above,
        // so nobody is served twice.
        EXPECT_EQ(j.recipients.size(), 2u);
        // Bounces go to the list's ERRORS_TO address, not to the poster.
        EXPECT_EQ(j.sender, "owner@lists.example");
        EXPECT_TRUE(j.flags & JF_NOFILTER);
        const std::string& d = j.data;
        // Position 0 means that the copy begins with exactly these fields in this order; the Cc
        // line between To and Subject is gone.
        EXPECT_EQ(d.find("From: Poster Person <poster@far.example>\r\nTo: club@lists.example\r\n"
                         "Subject: Re: [club] Hello\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
                         "Errors-to: <owner@lists.example>\r\n"),
                  0u)
            << d;
        EXPECT_TRUE(has(d, "Sender: Quillon@lists.example\r\nX-listname: <club@lists.example>\r\n"
                           "List-Help: <http://lists.example/help>\r\n"
                           "List-Unsubscribe: <mailto:Quillon@lists.example?body=unsubscribe%20club>\r\n"));
        EXPECT_TRUE(has(d, "X-Mailer: Writer 2 (via Tolvane/32 v1.0)\r\n")) << d;
        // The old To and Cc live on as comments, where no mail program will take them for
        // addresses to reply to.
        EXPECT_TRUE(has(d, "Comments: Originally To: club@lists.example\r\n"));
        EXPECT_TRUE(has(d, "Comments: Originally Cc: other@far.example\r\n"));
        EXPECT_TRUE(has(d, "Organization: Far Away\r\nContent-Type: text/plain\r\n"));
        EXPECT_TRUE(has(d, "\r\n\r\nHello members.\r\n"));
        // Each name is searched for right after a line end, so the "Cc: other" inside the
        // Originally comment does not count as a leftover field.
        for (const char* stripped : {"X-Password", "X-Private", "Cc: other"})
            EXPECT_FALSE(has(d, std::string("\r\n") + stripped)) << stripped;
        EXPECT_TRUE(has(d, "Message-ID: <"));
    }
    // The posting is counted for the poster although he gets no copy.
    EXPECT_EQ(member("club", "poster@far.example").postings, 1);
}

TEST_F(Distribution, FanOutCountIsBoundedAndVerpModeGivesEachMemberAJob) {
    // Shows both bounds: 50 is cut to 20 jobs and 0 is raised to 1.
    for (auto [fanout, expected] : {std::pair{50, 20}, std::pair{0, 1}}) {
        // Each round has its own membership file, BIG50 or BIG0, so the second does not find the
        // first one's members.
        load("big\n    FILE: " + dir.file("BIG" + std::to_string(fanout)) + "\n    FANOUT: " + std::to_string(fanout) + "\n");
        std::vector<std::string> members;
        // Thirty members are more than the limit of 20, so the limit and not the membership
        // decides the count.
        for (int i = 0; i < 30; i++) members.push_back("m" + std::to_string(i) + "@far.example");
        add_members("big", members);
        ASSERT_EQ(post("big", kPosting), 0);
        EXPECT_EQ(jobs().size(), static_cast<size_t>(expected)) << "FANOUT " << fanout;
        // Left in the queue, the 20 jobs of the first round would be counted again in the second.
        clear_queue();
    }
    // ERRORS_TO is set here too, but in this mode the generated sender takes its place in the
    // envelope and in Errors-to.
    load("verp\n    FILE: " + dir.file("VERP") + "\n    VERP_MODE: 1\n    LIST_ID: 321\n    ERRORS_TO: owner@lists.example\n");
    add_members("verp", {"a@far.example", "b@far.example"});
    ASSERT_EQ(post("verp", kPosting), 0);
    std::vector<list_job> queued = jobs();
    ASSERT_EQ(queued.size(), 2u);
    for (const list_job& j : queued) {
        ASSERT_EQ(j.recipients.size(), 1u);
        EXPECT_EQ(j.sender.rfind("verp.", 0), 0u) << j.sender;
        // The LIST_ID, 321, stands between dots inside the sender address.
        EXPECT_TRUE(has(j.sender, ".321.")) << j.sender;
        EXPECT_TRUE(has(j.data, "Errors-to: <" + j.sender + ">\r\n"));
    }
    // Each member has a different sender address, so a bounce shows whose copy failed.
    EXPECT_NE(queued[0].sender, queued[1].sender);
}

TEST_F(Distribution, PostingChecksRefuseOrDrop) {
    // One list for each kind of check: club wants a password and limits the size, guarded takes
    // members only, and mod has two moderators, of whom the refusal names the first.
    load("club\n    FILE: " + dir.file("CLUB") + "\n    PASSWORD_POSTING: Y\n    POSTING_PASSWORD: secret\n"
         "    MAXIMUM_SIZE: 2000\n"
         "guarded\n    FILE: " + dir.file("GUARD") + "\n    RESTRICTED: Y\n"
         "mod\n    FILE: " + dir.file("MOD") + "\n    MODERATED: Y\n    MODERATOR: boss@lists.example\n"
         "    MODERATOR: second@lists.example\n");
    add_members("club", {"ann@far.example"});
    add_members("guarded", {"ann@far.example"});
    add_members("mod", {"ann@far.example"});
    // A null error means that the text is not checked. The cases also show the order of checks: a
    // missing From and automatic mail are settled before the password, as those cases carry none
    // and get no password error. The oversized posting and the one with the list's own X-Listname
    // carry the right password, so only the tested reason can stop them.
    struct refusal {
        const char* list;
        std::string message;
        int result;
        const char* error;
    } cases[] = {
        {"club", "Subject: none\r\n\r\nbody\r\n", -1, "No from: field in message."},
        {"club", "From: a@far.example\r\n\r\nbody\r\n", -1, "List 'club' requires password for posting."},
        {"club", "From: a@far.example\r\nX-Password: wrong\r\n\r\nbody\r\n", -1, "List 'club': invalid posting password."},
        {"club", "From: a@far.example\r\nX-Password: secret\r\n\r\n" + std::string(3000, 'x') + "\r\n", -1,
         "Message too large for submission."},
        {"nosuch", "From: a@far.example\r\n\r\nbody\r\n", -1, nullptr},
        // Automatic mail and mail from automatic mailers is dropped silently.
        {"club", "From: MAILER-DAEMON@far.example\r\n\r\nbody\r\n", 0, ""},
        {"club", "From: a@far.example\r\nX-Autoreply: yes\r\n\r\nbody\r\n", 0, ""},
        {"club", "From: a@far.example\r\nX-Password: secret\r\nX-Listname: <CLUB@Lists.Example>\r\n\r\nbody\r\n", 0, ""},
        {"guarded", "From: stranger@bad.example\r\nReply-To: boss@lists.example\r\n\r\nbody\r\n", -1,
         "List is restricted and you are not a member."},
        // Naming a moderator in Reply-To, Sender or Resent-From, or even in
        // From, proves nothing.
        {"mod", "From: stranger@bad.example\r\nReply-To: boss@lists.example\r\nSender: boss@lists.example\r\n"
                "Resent-From: boss@lists.example\r\n\r\nbody\r\n",
         -1, "Moderated list: contact 'boss@lists.example'"},
        {"mod", "From: boss@lists.example\r\n\r\nbody\r\n", -1, "Moderated list: contact 'boss@lists.example'"},
    };
    for (const refusal& c : cases) {
        std::string error;
        EXPECT_EQ(post(c.list, c.message, &error), c.result) << c.message;
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.message;
        }
        // Refused or silently dropped, no case may leave a copy in the queue.
        EXPECT_TRUE(jobs().empty()) << c.message;
        clear_queue();
        // Every way out gave the list back.
        EXPECT_EQ(lock_list(c.list, 0), std::string(c.list) == "nosuch" ? 0 : 1);
        // Released at once, because the next case may post to the same list.
        unlock_list(c.list);
    }
    std::string error;
    // The password is compared without regard to case. This posting also shows that the refusals
    // above were not caused by the list itself.
    EXPECT_EQ(post("club", "From: a@far.example\r\nX-Password: SECRET\r\n\r\nbody\r\n", &error), 0) << error;
    EXPECT_EQ(jobs().size(), 1u);
}

TEST_F(Distribution, AnonymousListHidesThePoster) {
    load("hush\n    FILE: " + dir.file("HUSH") + "\n    ANONYMOUS: T\n    TITLE: Quiet Room\n");
    add_members("hush", {"ann@far.example"});
    // Delivery succeeded, but with a result of its own instead of 0, so callers must not take
    // every other value for a failure.
    ASSERT_EQ(post("hush", kPosting), kListDeliveredAnonymously);
    std::vector<list_job> queued = jobs();
    ASSERT_EQ(queued.size(), 1u);
    const std::string& d = queued[0].data;
    // Both From and To carry the list's title and address in place of the poster's.
    EXPECT_EQ(d.find("From: \"Quiet Room\" <hush@lists.example>\r\nTo: \"Quiet Room\" <hush@lists.example>\r\n"), 0u) << d;
    EXPECT_TRUE(has(d, "Comments: Message posted anonymously.\r\n"));
    EXPECT_TRUE(has(d, "X-Mailer: Tolvane/32 v1.0\r\n"));
    // These are looked for in the whole copy. "Originally" covers the comments that would
    // otherwise repeat the old To and Cc.
    for (const char* hidden : {"poster@far.example", "Writer 2", "Far Away", "Originally"})
        EXPECT_FALSE(has(d, hidden)) << hidden;
}

TEST_F(Distribution, EncryptedListEnciphersTheBodyOnly) {
    load("code\n    FILE: " + dir.file("CODE") + "\n    ENCRYPTION: Y\n    ENCRYPTION_KEY: rotor key\n");
    add_members("code", {"ann@far.example"});
    ASSERT_EQ(post("code", kPosting), 0);
    std::string d = jobs()[0].data;
    EXPECT_TRUE(has(d, "X-zfenc: 1.0\r\n"));
    // The body opens with a line holding only the byte 0x7f. The search text is 4 + 1 + 2 = 7
    // bytes long, so the enciphered text starts at body + 7.
    size_t body = d.find("\r\n\r\n\x7f\r\n");
    ASSERT_NE(body, std::string::npos) << d;
    // find() gives a position from the start of the data, so the start of the line is subtracted
    // to get its length.
    std::string line = d.substr(body + 7, d.find("\r\n", body + 7) - body - 7);
    EXPECT_NE(line, "Hello members.");
    rotor_state state;
    // Each enciphering starts from a fresh state made from the key; running the same function over
    // the enciphered line gives the plain text back.
    rotor_init(&state, "rotor key");
    rotor_crypt(&state, line.data());
    EXPECT_EQ(line, "Hello members.");
    // A second 0x7f line closes the enciphered body and is the last thing in the copy.
    EXPECT_EQ(d.substr(d.size() - 3), "\x7f\r\n");
}

// Needs no list files: only the two fields the subject code is tested on are set in a blank
// definition.
TEST(ListSubject, PrefixIsKeptOnceAfterReplyMarkers) {
    // With prefixing 0 the subject is left alone, with 1 the prefix goes in front unless it
    // already follows the reply markers, and with 2 it goes last. "Re [l] Hi" shows that a marker
    // may lack its colon, while "Reply about" is an ordinary word and gets the prefix before it.
    struct subject_case {
        int prefixing;
        const char* subject;
        const char* expected;
    } cases[] = {
        {1, "Re: [l] Hello", "Re: [l] Hello"},
        {1, "Hello", "[l] Hello"},
        {1, "[l] Hello", "[l] Hello"},
        {1, "RE: re[2]: Re [l] Hi", "RE: re[2]: Re [l] Hi"},
        {1, "Re[3 open", "Re[ [l] 3 open"},
        {1, "Reply about", "[l] Reply about"},
        {1, "[L] case is compared", "[l] [L] case is compared"},
        {0, "[l] as it is", "[l] as it is"},
        {2, "Hello [l]", "Hello  [l]"},
    };
    for (const subject_case& c : cases) {
        list_definition list{};
        list.prefixing = static_cast<uint8_t>(c.prefixing);
        std::snprintf(list.prefix_string, sizeof list.prefix_string, "[l]");
        EXPECT_EQ(list_copy_subject(list, c.subject), c.expected) << c.prefixing << " " << c.subject;
    }
}

}  // namespace
