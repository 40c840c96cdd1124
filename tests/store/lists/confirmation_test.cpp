// Subscription by confirmation: the request mail, and which replies complete
// it.
#include <gtest/gtest.h>

#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/subscription_confirmation.h"
#include "tests/store/lists/list_fixture.h"

using namespace listtest;

namespace {

// Gives each test a mail template and one list, club, that asks for confirmation and sets digest
// as the default.
class Confirmation : public ListSystem {
protected:
    void SetUp() override {
        ListSystem::SetUp();
        // The line starting with a semicolon is left out of the mail. The first test shows what
        // the marks become: ~P0 the list, ~P1 the host, ~P4 the id, ~P5 the address and ~P6 the
        // name.
        testsupport::write_file(dir.file("CONFIRMS.TOL"),
                                "; not sent\nTo join ~P0 at ~P1 reply with ID ~P4 (for ~P5, ~P6).\n");
        load("club\n    FILE: " + dir.file("CLUB.MLF") + "\n    DIGEST_DEFAULT: Y\n    CONFIRM_SUBS: Y\n");
        club = list("club");
    }
    // The id of the only request mail in the queue.
    std::string requested_id(const std::string& address) {
        std::vector<queued> mails = queued_messages();
        EXPECT_EQ(mails.size(), 1u);
        // EXPECT_EQ does not end the function, so an empty queue needs its own way out before
        // mails[0] is read.
        if (mails.empty()) return "";
        EXPECT_EQ(mails[0].recipient, address);
        char id[kConfirmationIdLength + 1];
        size_t subject = mails[0].data.find("Subject: ");
        std::string line = mails[0].data.substr(subject, mails[0].data.find('\n', subject) - subject);
        // The id is taken from the subject by the same function that reads replies, so the mail
        // and its reader are tested against each other.
        EXPECT_EQ(confirmation_id_from_subject(line.c_str(), id), 1) << line;
        return id;
    }
    bool is_member(const char* address, member_record* out = nullptr) {
        member_record m{};
        m.size = sizeof m;
        // The file is open only while this object lives, so each call sees what the last
        // completion wrote.
        open_members members(&club, 1);
        bool found = members.get() && find_member(members.get(), &m, address) == 1;
        if (out) *out = m;
        return found;
    }
    list_definition club{};
};

TEST_F(Confirmation, OnlyTheRightIdFromTheAskedAddressSubscribes) {
    ASSERT_EQ(begin_subscription_confirmation(&club, "new@far.example", "New Member", "chosen"), 1);
    std::string id = requested_id("new@far.example");
    // Must stop here on another length, as guessed[15] is written below.
    ASSERT_EQ(id.size(), 16u);
    std::string mail = queued_messages()[0].data;
    EXPECT_NE(mail.find("Subject: Mailing list 'club', subscription ID #" + id + "#"), std::string::npos) << mail;
    EXPECT_NE(mail.find("From: Mail Server <Quillon@lists.example>"), std::string::npos) << mail;
    EXPECT_NE(mail.find("To join club at lists.example reply with ID " + id + " (for new@far.example, New Member)."),
              std::string::npos)
        << mail;
    EXPECT_EQ(mail.find("not sent"), std::string::npos);
    // The pending request is a file named after the id; completing the subscription removes it.
    EXPECT_TRUE(testsupport::file_exists(dir.file("SCRATCH\\" + id + ".SUB")));

    member_record m{};
    m.size = sizeof m;
    // Another address, an id that is not one, a guessed id: nothing happens.
    EXPECT_EQ(complete_subscription_confirmation(nullptr, &m, id.c_str(), "intruder@bad.example"), -1);
    std::string guessed = id;
    // Changes the last digit whatever it is: 0 becomes 1 and anything else becomes 0, so the guess
    // has the right form and differs from the real id.
    guessed[15] = guessed[15] == '0' ? '1' : '0';
    // The last entry has the right length, 11 characters of path and 5 of the id making 16, so it
    // must fail on its characters.
    for (std::string forged : {guessed, std::string("..\\..\\LISTS"), id.substr(0, 15), id + "0",
                               std::string("..\\SCRATCH\\") + id.substr(0, 5)}) {
        EXPECT_EQ(complete_subscription_confirmation(nullptr, &m, forged.c_str(), "new@far.example"), -1) << forged;
    }
    EXPECT_FALSE(is_member("new@far.example"));

    list_definition joined{};
    // The address is matched inside a display form and without regard to case.
    EXPECT_EQ(complete_subscription_confirmation(&joined, &m, id.c_str(), "New <NEW@far.example>"), 1);
    EXPECT_STREQ(joined.name, "club");
    member_record back{};
    ASSERT_TRUE(is_member("new@far.example", &back));
    // The name and password were given only when the request began, so they must have been kept
    // with it.
    EXPECT_STREQ(back.name, "New Member");
    EXPECT_STREQ(back.password, "chosen");
    EXPECT_EQ(back.options[0], 'D');  // the list's DIGEST_DEFAULT
    EXPECT_FALSE(testsupport::file_exists(dir.file("SCRATCH\\" + id + ".SUB")));
    // The same reply again finds no request.
    EXPECT_EQ(complete_subscription_confirmation(nullptr, &m, id.c_str(), "new@far.example"), -1);
}

TEST_F(Confirmation, SubjectIdsAreTakenOnlyInTheirExactForm) {
    char id[kConfirmationIdLength + 1];
    // A null id marks a subject that must be refused. Sixteen hex digits in either case between
    // two # signs are needed: 15 digits, a g or a missing closing # all fail.
    struct {
        const char* subject;
        const char* id;
    } cases[] = {
        {"Re: Mailing list 'club', subscription ID #0123456789abcdef#", "0123456789abcdef"},
        {"Re: ID #0123456789ABCDEF# and more", "0123456789ABCDEF"},
        {"ID #0123456789abcde#", nullptr},
        {"ID #..\\..\\x\\LISTS.TOL#", nullptr},
        {"ID #0123456789abcdeg#", nullptr},
        {"ID #0123456789abcdef", nullptr},
        {"no id at all", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(confirmation_id_from_subject(c.subject, id), c.id ? 1 : 0) << c.subject;
        // After a refusal nothing is asserted about the buffer.
        if (c.id) {
            EXPECT_STREQ(id, c.id);
        }
    }
    EXPECT_EQ(is_confirmation_id("0123456789abcdef"), 1);
    EXPECT_EQ(is_confirmation_id("0123456789abcdef.SUB"), 0);
}

TEST_F(Confirmation, RequestsThatCannotGo) {
    {
        // The inner block closes the membership before the first request is tried.
        open_members members(&club, 0);
        member_record barred{};
        barred.size = sizeof barred;
        init_member_record(&barred, "barred@far.example", "");
        barred.status = MEMBER_EXCLUDED;
        ASSERT_EQ(add_member(members.get(), &barred), 1);
    }
    EXPECT_EQ(begin_subscription_confirmation(&club, "barred@far.example", "", nullptr), -255);
    EXPECT_EQ(begin_subscription_confirmation(&club, "", "", nullptr), -2);
    // A line break in the address would add a header line to the request mail, so it gives -2 like
    // an empty address.
    EXPECT_EQ(begin_subscription_confirmation(&club, "a@b.example\r\nBcc: all@x.example", "", nullptr), -2);
    EXPECT_EQ(begin_subscription_confirmation(&club, "no-at-sign", "", nullptr), -2);
    // Changed in a copy, so that club keeps its working template for the last call.
    list_definition no_template = club;
    std::snprintf(no_template.cs_template, sizeof no_template.cs_template, "%s", dir.file("NONE.TOL").c_str());
    EXPECT_EQ(begin_subscription_confirmation(&no_template, "ok@far.example", "", nullptr), 0);
    // Without a scratch folder the id file has no place, and the result is -1 instead of the 0 of
    // a missing template.
    set_scratch_directory(nullptr);
    EXPECT_EQ(begin_subscription_confirmation(&club, "ok@far.example", "", nullptr), -1);
    EXPECT_TRUE(queued_messages().empty());
    // The id file of the template failure was not left behind.
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(dir.file("SCRATCH\\*.SUB").c_str(), &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

}  // namespace
