// Robot command messages: what each command answers, what it changes in the
// lists, and what it refuses (wrong passwords, forged senders, relaying,
// malformed lines).
#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/core/core_settings.h"
#include "mailcore/store/lists/subscription_confirmation.h"
#include "tests/store/robot/robot_fixture.h"

using robottest::outcome;

namespace {

const char* const kModerator = "ann@lists.example";
// A message from outside: not submitted on this machine.
constexpr job_flags kRemote = 0;

class RobotCommands : public robottest::RobotSystem {
protected:
    void SetUp() override {
        RobotSystem::SetUp();
        testsupport::write_file(dir.file("WELCOME.TXT"), "Welcome ~P4 to ~P0.\n");
        testsupport::write_file(dir.file("HELP.TXT"), "Robot help text.\nSecond line.\n");
        CreateDirectoryA(dir.file("SEND").c_str(), nullptr);
        testsupport::write_file(dir.file("SEND\\INDEX.TXT"), "The index.\n");
        testsupport::write_file(dir.file("SECRET.TXT"), "Not for mailing.\n");
        testsupport::write_file(dir.file("CONFIRMS.TOL"), "Reply to join ~P0 with ID ~P4.\n");
        testsupport::write_file(dir.file("CLUB.MLF"), "# Tolvane List Membership File\r\n");
        load("club\n    FILE: " + dir.file("CLUB.MLF") + "\n    PUBLIC: Y\n    MODERATOR: " + kModerator +
             "\n    PASSWORD: clubpw\n    WELCOME: " + dir.file("WELCOME.TXT") +
             "\n\nclosed\n    FILE: " + dir.file("CLOSED.MLF") + "\n    PUBLIC: N\n    MODERATOR: boss@lists.example\n"
             "\nopen\n    FILE: " + dir.file("OPEN.MLF") + "\n    PUBLIC: Y\n    ENUMERATE: Y\n    MODERATOR: " +
             kModerator + "\n\nasked\n    FILE: " + dir.file("ASKED.MLF") + "\n    PUBLIC: Y\n    CONFIRM_SUBS: Y\n");
        settings.help_file = dir.file("HELP.TXT");
        settings.send_dir = dir.file("SEND");
        settings.log_file = dir.file("ROBOT.LOG");
        settings.notify_dir = dir.file("NOTIFY");
        CreateDirectoryA(settings.notify_dir.c_str(), nullptr);
        apply();
    }

    bool is_member(const char* list_name, const char* address, member_record* out = nullptr) {
        list_definition d = list(list_name);
        member_record m{};
        m.size = sizeof m;
        listtest::open_members members(&d, 1);
        bool found = members.get() && find_member(members.get(), &m, address) == 1;
        if (out) *out = m;
        return found;
    }
    // The id of the confirmation request mailed to the address.
    std::string requested_id(const outcome& o, const std::string& address) {
        for (const std::string& mail : o.to(address)) {
            size_t at = mail.find("Subject: ");
            if (at == std::string::npos) continue;
            std::string line = mail.substr(at, mail.find('\n', at) - at);
            char id[kConfirmationIdLength + 1];
            if (confirmation_id_from_subject(line.c_str(), id)) return id;
        }
        return "";
    }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(RobotCommands, ModeratorCommandsNeedTheListPasswordOrAConfirmation) {
    // The right list password: done at once.
    outcome o = run(kModerator, "PASSWORD clubpw\r\nADD club carol@far.example Carol Singer\r\n");
    EXPECT_EQ(o.result, 0) << o.error;
    EXPECT_TRUE(is_member("club", "carol@far.example"));
    std::string replies = o.all_to(kModerator);
    EXPECT_TRUE(has(replies, "\"carol@far.example\" has been added to list \"club\".")) << replies;
    EXPECT_TRUE(has(replies, "A welcome file has been sent to the subscriber.")) << replies;
    EXPECT_EQ(o.to("carol@far.example").size(), 1u);  // the welcome

    // A wrong password stops the run before anything changes.
    o = run(kModerator, "PASSWORD guess\r\nREMOVE club carol@far.example\r\n");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error, "Password required for this operation.");
    EXPECT_TRUE(is_member("club", "carol@far.example"));

    // Someone who is no moderator: refused, with the moderator to contact.
    o = run("eve@far.example", "PASSWORD clubpw\r\nADD club eve2@far.example\r\n");
    EXPECT_EQ(o.error, std::string("Not list moderator. Contact ") + kModerator + ".");
    EXPECT_FALSE(is_member("club", "eve2@far.example"));

    // A From that names the moderator, without a password: the command is
    // held and the request goes to the moderator's own mailbox, never to the
    // envelope sender who sent it (who hears only that it waits).
    o = run(kModerator, "QUIET REMOVE club carol@far.example\r\n", "forged", "eve@far.example", kRemote);
    EXPECT_TRUE(is_member("club", "carol@far.example"));
    std::string id = requested_id(o, kModerator);
    ASSERT_EQ(id.size(), 16u) << o.all_to(kModerator);
    ASSERT_EQ(o.to("eve@far.example").size(), 1u);
    EXPECT_TRUE(has(o.all_to("eve@far.example"), "awaits confirmation")) << o.all_to("eve@far.example");
    EXPECT_FALSE(has(o.all_to("eve@far.example"), id));
    EXPECT_TRUE(has(o.all_to(kModerator), "QUIET REMOVE club carol@far.example"));

    // The id from anyone else, or in any other form, does nothing.
    std::string lower = id;
    for (char& c : lower) c = static_cast<char>(tolower(c));
    const std::string bad_subjects[] = {"Re: ID #" + id.substr(1) + "#", "Re: ID #" + id + "0#", "Re: ID #" + id.substr(0, 15) + "G#",
                                        "Re: ID # " + id + "#", "Re: no id"};
    for (const std::string& subject : bad_subjects) {
        o = run(kModerator, "OK\r\n", subject);
        EXPECT_EQ(o.error, "Subscription confirmation failed - bad subject field.") << subject;
    }
    o = run("eve@far.example", "OK\r\n", "Re: ID #" + id + "#");
    EXPECT_EQ(o.result, -1);
    EXPECT_TRUE(is_member("club", "carol@far.example"));

    // The moderator's own reply carries it out (lower-case hex is the same id).
    o = run(kModerator, "OK\r\n", "Re: Command confirmation ID #" + lower + "#");
    EXPECT_EQ(o.result, 0) << o.error;
    EXPECT_FALSE(is_member("club", "carol@far.example"));
    EXPECT_TRUE(has(o.all_to(kModerator), "\"carol@far.example\" has been removed from list \"club\"."));
    EXPECT_TRUE(o.to("carol@far.example").empty());  // QUIET: no farewell
    // And only once.
    o = run(kModerator, "OK\r\n", "Re: ID #" + id + "#");
    EXPECT_EQ(o.result, -1);
}

TEST_F(RobotCommands, SubscriptionCommandsFollowTheListAndProtectTheMember) {
    outcome o = run("bob@far.example", "SUBSCRIBE open Bob Builder:bobpw\r\n");
    EXPECT_EQ(o.result, 0) << o.error;
    member_record bob{};
    ASSERT_TRUE(is_member("open", "bob@far.example", &bob));
    EXPECT_STREQ(bob.name, "Bob Builder");
    EXPECT_STREQ(bob.password, "bobpw");
    o = run("bob@far.example", "SUB open\r\n");
    EXPECT_EQ(o.error, "Already a list member.");

    // Not public: a stop naming the moderator.
    o = run("bob@far.example", "SUBSCRIBE closed\r\nHELP\r\n");
    EXPECT_EQ(o.error, "Not a public list. Contact boss@lists.example.");
    EXPECT_TRUE(o.mails.empty());  // the stop ends the run: no help, no report

    // Leaving on the From alone is held for the member's confirmation...
    o = run("bob@far.example", "SIGNOFF open\r\n", "bye", "eve@far.example", kRemote);
    EXPECT_TRUE(is_member("open", "bob@far.example"));
    EXPECT_EQ(requested_id(o, "bob@far.example").size(), 16u);
    // ...and done at once with the member's own password.
    o = run("bob@far.example", "PASSWORD bobpw\r\nUNSUBSCRIBE open\r\n");
    EXPECT_EQ(o.result, 0) << o.error;
    EXPECT_FALSE(is_member("open", "bob@far.example"));

    // A list that confirms subscriptions mails the request and waits.
    o = run("carol@far.example", "SUBSCRIBE asked Carol\r\n");
    EXPECT_EQ(o.result, 0) << o.error;
    EXPECT_FALSE(is_member("asked", "carol@far.example"));
    std::string id = requested_id(o, "carol@far.example");
    ASSERT_EQ(id.size(), 16u);
    o = run("carol@far.example", "OK\r\n", "Re: Mailing list 'asked', subscription ID #" + id + "#");
    EXPECT_EQ(o.result, 0) << o.error;
    EXPECT_TRUE(is_member("asked", "carol@far.example"));
}

TEST_F(RobotCommands, OwnOptionsAndStatusReports) {
    ASSERT_EQ(run("bob@far.example", "SUBSCRIBE open Bob:bobpw\r\n").result, 0);
    outcome o = run("bob@far.example", "PASSWORD bobpw\r\nSET open NOMAIL\r\nSTATUS open\r\nSET open BOGUS\r\n");
    member_record bob{};
    ASSERT_TRUE(is_member("open", "bob@far.example", &bob));
    EXPECT_EQ(bob.status, MEMBER_NOMAIL);
    std::string report = o.all_to("bob@far.example");
    EXPECT_TRUE(has(report, "SET open NOMAIL\r\n- Subscription options successfully updated.")) << report;
    EXPECT_TRUE(has(report, "Status : Not receiving distributions")) << report;
    EXPECT_TRUE(has(report, "- Unrecognized list option 'BOGUS'.")) << report;
    EXPECT_EQ(o.result, -1);  // the last command failed

    // Wildcard MSET without the administrator password is refused in the
    // report, and the run goes on.
    o = run(kModerator, "MSET bob@far.example * MAIL\r\nSTATUS open\r\n");
    report = o.all_to(kModerator);
    EXPECT_TRUE(has(report, "- Wildcard MSET command requires an administrator password.")) << report;
    EXPECT_TRUE(has(report, "\"ann@lists.example\" is not subscribed to \"open\".")) << report;
    ASSERT_TRUE(is_member("open", "bob@far.example", &bob));
    EXPECT_EQ(bob.status, MEMBER_NOMAIL);

    // With an administrator password it applies to every list of the address.
    testsupport::write_file(dir.file("ADMIN.PW"), "rootpw\n");
    settings.admin_passwords = dir.file("ADMIN.PW");
    apply();
    o = run(kModerator, "PASSWORD rootpw\r\nMSET bob@far.example * MAIL\r\nMSTATUS * bob@far.example\r\n");
    report = o.all_to(kModerator);
    EXPECT_TRUE(has(report, "List 'open': Subscription options successfully updated.")) << report;
    EXPECT_TRUE(has(report, "Status : Active, normal subscription")) << report;
    ASSERT_TRUE(is_member("open", "bob@far.example", &bob));
    EXPECT_EQ(bob.status, MEMBER_ACTIVE);
}

TEST_F(RobotCommands, MessagesAndLinesThatAreNoCommands) {
    struct {
        const char* name;
        std::string message_body;
        std::string subject;
        int result;
        std::string error;
    } stops[] = {
        {"html only", "", "", -1, "Quillon: No command text section in message."},
        {"path in SEND", "SEND ..\\SECRET.TXT\r\n", "", -1, "Paths are not allowed with the SEND command."},
        {"drive in SEND", "SEND C:SECRET.TXT\r\n", "", -1, "Paths are not allowed with the SEND command."},
        {"missing file", "SEND NONE.TXT\r\n", "", -1, "File not found or locked."},
        {"unknown list", "ENUMERATE nosuch\r\n", "", -1, ""},
        {"enumerate refused", "ENUMERATE club\r\n", "", -1, std::string("Enumeration not allowed. Contact ") + kModerator + "."},
    };
    for (const auto& c : stops) {
        SCOPED_TRACE(c.name);
        std::string job_text = c.message_body;
        outcome o;
        if (std::string(c.name) == "html only") {
            // run() writes a plain message; this one declares HTML first.
            job_record* job = create_job(QUEUE_CORE, "bob@far.example", nullptr, JF_LOCAL);
            std::string text = "From: bob@far.example\r\nContent-Type: text/html\r\n\r\n<p>HELP</p>\r\n";
            append_job_data(job, text.data(), static_cast<int>(text.size()));
            char error[256] = "", buffer[64];
            o.result = robot_process(job, error, buffer, sizeof buffer);
            o.error = error;
            delete_job(job);
        } else {
            o = run("bob@far.example", job_text);
        }
        EXPECT_EQ(o.result, c.result);
        if (!c.error.empty()) {
            EXPECT_EQ(o.error, c.error);
        }
    }

    // Prefix matching, blank lines before the first command, the end of the
    // commands, an unknown word.
    outcome o = run("bob@far.example", "\r\n\r\nHELPME please\r\nFROBNICATE now\r\nINDEX\r\nEND\r\nHELP\r\n");
    ASSERT_EQ(o.to("bob@far.example").size(), 1u) << o.all_to("bob@far.example");  // help, index, errors in one
    std::string all = o.all_to("bob@far.example");
    EXPECT_TRUE(has(all, "Subject: Re: robot test\r\n")) << all;
    EXPECT_TRUE(has(all, "\r\n\r\nRobot help text.\r\nSecond line.\r\n")) << all;
    EXPECT_TRUE(has(all, "\r\n\r\nThe index.\r\n")) << all;
    EXPECT_TRUE(has(all, " * Unrecognized command \"FROBNICATE\".")) << all;
    EXPECT_TRUE(has(all, "Please correct and resubmit your request(s).")) << all;

    // An empty line after a command ends the commands (a signature is no command).
    o = run("bob@far.example", "INDEX\r\n\r\nBob\r\n--\r\n");
    EXPECT_EQ(o.to("bob@far.example").size(), 1u);

    // The robot never answers another robot or itself.
    o = run("MAILER-DAEMON@far.example", "HELP\r\n");
    EXPECT_EQ(o.result, 0);
    EXPECT_TRUE(o.mails.empty());
    o = run("quillon@lists.example", "HELP\r\n");
    EXPECT_TRUE(o.mails.empty());
}

// Whatever a message holds, it gets one reply, to its envelope sender, from
// at most the first 50 commands; and it makes at most one confirmation
// request, to the address the command speaks for.
TEST_F(RobotCommands, OneBoundedReplyToTheEnvelopeSenderPerMessage) {
    std::string flood;
    for (int i = 0; i < 60; ++i) flood += "HELP\r\n";
    outcome o = run("bob@far.example", flood + "LIST\r\n");
    ASSERT_EQ(o.mails.size(), 1u);
    std::string reply = o.all_to("bob@far.example");
    EXPECT_EQ(reply.find("Robot help text."), reply.rfind("Robot help text.")) << "the same answer twice";
    EXPECT_TRUE(has(reply, "Only the first 50 commands of a message are carried out")) << reply;
    EXPECT_FALSE(has(reply, "Lists at host")) << reply;  // the 61st command was not read

    // A forged From gets nothing; the envelope sender gets the one reply.
    o = run("victim@far.example", "HELP\r\nLIST\r\nVERIFY ann@lists.example\r\n", "s", "eve@far.example", kRemote);
    EXPECT_TRUE(o.to("victim@far.example").empty());
    ASSERT_EQ(o.to("eve@far.example").size(), 1u);
    EXPECT_TRUE(has(o.all_to("eve@far.example"), "Lists at host"));

    // Several commands that need a confirmation: one request goes out, to
    // the address being subscribed; the others are refused in the reply.
    o = run("victim@far.example", "SUBSCRIBE open\r\nSUBSCRIBE club\r\nSIGNOFF open\r\nSUBSCRIBE asked\r\n", "s",
            "eve@far.example", kRemote);
    EXPECT_EQ(o.to("victim@far.example").size(), 1u) << o.all_to("victim@far.example");
    EXPECT_EQ(requested_id(o, "victim@far.example").size(), 16u);
    EXPECT_TRUE(has(o.all_to("eve@far.example"), "only one command of a message can wait")) << o.all_to("eve@far.example");
    EXPECT_EQ(o.mails.size(), 2u);
}

// A subscription on the strength of a From alone: from outside, or with a
// From that is not the envelope sender, the address confirms first.
TEST_F(RobotCommands, AForgedFromSubscribesNobodyAtOnce) {
    struct {
        const char* name;
        const char* envelope;
        job_flags flags;
    } senders[] = {{"another envelope", "eve@far.example", JF_LOCAL}, {"from outside", "victim@far.example", kRemote}};
    for (const auto& sender : senders) {
        SCOPED_TRACE(sender.name);
        outcome o = run("victim@far.example", "SUBSCRIBE open Victim\r\n", "s", sender.envelope, sender.flags);
        EXPECT_FALSE(is_member("open", "victim@far.example"));
        std::string id = requested_id(o, "victim@far.example");
        ASSERT_EQ(id.size(), 16u) << o.all_to("victim@far.example");
        if (std::string(sender.name) == "from outside") {
            o = run("victim@far.example", "OK\r\n", "Re: Mailing list 'open', subscription ID #" + id + "#",
                    "victim@far.example", kRemote);
            EXPECT_EQ(o.result, 0) << o.error;
            member_record m{};
            ASSERT_TRUE(is_member("open", "victim@far.example", &m));
            EXPECT_STREQ(m.name, "Victim");
        }
    }
}

// The list's password typed where a subscription takes the member's name is
// still a password: the member gets no name, and no reply, log, request or
// pending file shows it.
TEST_F(RobotCommands, AListPasswordIsNeverTakenForAName) {
    outcome o = run("bob@far.example", "SUBSCRIBE club clubpw\r\n");
    EXPECT_EQ(o.result, 0) << o.error;
    member_record bob{};
    ASSERT_TRUE(is_member("club", "bob@far.example", &bob));
    EXPECT_STREQ(bob.name, "");
    o = run("carol@far.example", "SUBSCRIBE club clubpw\r\n", "s", "carol@far.example", kRemote);
    EXPECT_EQ(requested_id(o, "carol@far.example").size(), 16u);
    std::string everything = testsupport::read_file(dir.file("ROBOT.LOG")) + testsupport::read_file(dir.file("CLUB.MLF"));
    for (const auto& m : o.mails) everything += m.data;
    for (const std::string& name : testsupport::file_names(dir.file("SCRATCH") + "\\*.*"))
        everything += testsupport::read_file(dir.file("SCRATCH") + "\\" + name);
    EXPECT_FALSE(has(everything, "clubpw")) << everything;
}

// What concerns the From address is told only to that address: a member
// list asked for in a moderator's name goes to no one else.
TEST_F(RobotCommands, AnswersAboutTheFromAddressGoOnlyToIt) {
    ASSERT_EQ(run(kModerator, "PASSWORD clubpw\r\nQUIET ADD club carol@far.example\r\n").result, 0);
    outcome o = run(kModerator, "ENUMERATE club\r\nSTATUS club\r\n", "s", "eve@far.example", kRemote);
    EXPECT_FALSE(has(o.all_to("eve@far.example"), "carol@far.example")) << o.all_to("eve@far.example");
    EXPECT_FALSE(has(o.all_to("eve@far.example"), "Subscription information")) << o.all_to("eve@far.example");
    EXPECT_EQ(requested_id(o, kModerator).size(), 16u);
    // The moderator itself is answered.
    o = run(kModerator, "ENUMERATE club\r\n");
    EXPECT_TRUE(has(o.all_to(kModerator), "Members of list 'club' as at ")) << o.all_to(kModerator);
    EXPECT_TRUE(has(o.all_to(kModerator), "carol@far.example\r\n"));
}

TEST_F(RobotCommands, TheLogNeverHoldsAPassword) {
    run("bob@far.example", "PASSWORD topsecret\r\nSUBSCRIBE open Bob:memberpw\r\nQUIET ADD club x@far.example X:xpw\r\n");
    std::string log = testsupport::read_file(dir.file("ROBOT.LOG"));
    EXPECT_TRUE(has(log, "From bob@far.example at ")) << log;
    EXPECT_TRUE(has(log, "  PASSWORD\r\n")) << log;
    EXPECT_TRUE(has(log, "  SUBSCRIBE open ********\r\n")) << log;
    EXPECT_TRUE(has(log, "  ADD club x@far.example X:********\r\n")) << log;
    for (const char* secret : {"topsecret", "memberpw", "xpw"}) EXPECT_FALSE(has(log, secret)) << secret;
}

TEST_F(RobotCommands, BounceAndRemailReachNoThirdParty) {
    // BOUNCE returns the message to its envelope sender, and only when the
    // From agrees with it.
    outcome o = run("bob@far.example", "BOUNCE\r\n");
    ASSERT_EQ(o.to("bob@far.example").size(), 1u);
    std::string bounced = o.to("bob@far.example")[0];
    EXPECT_TRUE(has(bounced, "Bounced message follows\r\n--\r\nFrom: bob@far.example\r\n")) << bounced;
    // From outside, with or without a From of its own, the text goes to no
    // one: the envelope sender is asked first, and only the OK it sends back
    // itself is returned.
    struct {
        const char* from;
        const char* envelope;
    } forged[] = {{"victim@far.example", "eve@far.example"}, {"victim@far.example", "victim@far.example"}};
    for (const auto& f : forged) {
        SCOPED_TRACE(f.envelope);
        o = run(f.from, "BOUNCE\r\nBuy cheap pills\r\n", "s", f.envelope, kRemote);
        EXPECT_FALSE(has(o.all_to("victim@far.example") + o.all_to("eve@far.example"), "cheap pills"));
        EXPECT_EQ(requested_id(o, f.envelope).size(), 16u) << o.all_to(f.envelope);
    }
    std::string id = requested_id(o, "victim@far.example");
    o = run("victim@far.example", "OK\r\n", "Re: Command confirmation ID #" + id + "#", "victim@far.example", kRemote);
    ASSERT_EQ(o.to("victim@far.example").size(), 1u);
    EXPECT_TRUE(has(o.to("victim@far.example")[0], "Bounced message follows\r\n--\r\nFrom: victim@far.example\r\n"));
    EXPECT_FALSE(has(o.to("victim@far.example")[0], "cheap pills"));

    // REMAIL from outside: refused, logged, nothing queued for later.
    testsupport::write_file(dir.file("JOBS.LOG"), "");
    core_run_settings saved = current_core_run_settings(), logged = saved;
    std::snprintf(logged.logfile, sizeof logged.logfile, "%s", dir.file("JOBS.LOG").c_str());
    core_configure(logged, nullptr, 0, nullptr, 0);
    o = run("eve@far.example", "REMAIL 26-01-01 00:00\r\nTo: victim@far.example\r\nFrom: eve@far.example\r\n\r\nspam\r\n",
            "s", "eve@far.example", kRemote);
    core_configure(saved, nullptr, 0, nullptr, 0);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error, "Remailing refused: the sender is not a local or authenticated user.");
    std::string log = testsupport::read_file(dir.file("JOBS.LOG"));
    EXPECT_TRUE(has(log, "Remailing refused")) << log;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((settings.notify_dir + "\\*.MSM").c_str(), &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    EXPECT_TRUE(o.to("victim@far.example").empty());
}

}  // namespace

namespace {

TEST_F(RobotCommands, AdministratorCommandsNeedTheAdministratorPassword) {
    testsupport::write_file(dir.file("ADMIN.PW"), "; administrators\nrootpw\n");
    settings.admin_passwords = dir.file("ADMIN.PW");
    apply();
    outcome o = run("bob@far.example", "PASSWORD clubpw\r\nKILLFILE ADD bad@far.example\r\n");
    std::string report = o.all_to("bob@far.example");
    EXPECT_TRUE(has(report, "* Your KILLFILE command could not be processed because it requires\r\n"
                            "  an administrator password.")) << report;
    o = run("bob@far.example", "PASSWORD rootpw\r\nKILLFILE ADD bad@far.example\r\nKILLFILE DROP x\r\nRELOAD GROUPS\r\n"
                               "KILLFILE ADD\r\n");
    report = o.all_to("bob@far.example");
    // No SMTP module is loaded here to take the address.
    EXPECT_TRUE(has(report, "* Your KILLFILE ADD command failed.")) << report;
    EXPECT_TRUE(has(report, "* Your KILLFILE subcommand, 'DROP' was not valid.")) << report;
    EXPECT_TRUE(has(report, "* Your RELOAD subcommand, 'GROUPS', was not valid.")) << report;
    EXPECT_TRUE(has(report, "you did not supply an address to add to the killfile.")) << report;
}

TEST_F(RobotCommands, ListDescribesTheListsThatAreNotConcealed) {
    outcome o = run("bob@far.example", "LIST\r\n", "which lists");
    std::string reply = o.all_to("bob@far.example");
    EXPECT_TRUE(has(reply, "Subject: Re: which lists\r\n")) << reply;
    EXPECT_TRUE(has(reply, "\r\n\r\nLists at host lists.example\r\n\r\n")) << reply;
    EXPECT_TRUE(has(reply, "List club@lists.example  \"\"\r\n   Public subscription : Y\r\n")) << reply;
    EXPECT_TRUE(has(reply, "List closed@lists.example  \"\"\r\n   Public subscription : N\r\n")) << reply;
    EXPECT_TRUE(has(reply, "   Digest format       : Not supported.\r\n   Moderator ann@lists.example\r\n")) << reply;
    settings.no_list = true;
    apply();
    o = run("bob@far.example", "LIST\r\n");
    EXPECT_EQ(o.error, "LIST command restricted.");
    EXPECT_TRUE(o.to("bob@far.example").empty());
}

}  // namespace
