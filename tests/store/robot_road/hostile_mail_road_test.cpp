// tolvane.exe -W with the mail robot and the lists, fed hostile mail from
// outside: forged senders, floods of commands, a list password typed as a
// name, lists that are members of each other, a header broken by a bare CR,
// a remailing request with a local user's envelope. The table gives each
// mail and what must (and must not) come of it; the core runs without a
// POSTMASTER, so the mail the lists send has to find a sender it accepts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "tests/engine/core_program/core_program.h"

namespace {

using testsupport::file_names;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string member_line(const std::string& address) {
    return "A\t" + address + "\t\t----------------\t0\t261201000000\t000000000000\t000000000000\t\t\r\n";
}

std::string many(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

struct hostile_mail {
    const char* name;
    bool from_outside;        // a job a remote peer handed in, else a local submission
    std::string envelope;     // the envelope sender
    std::string recipient;
    std::string message;      // header and body
};

class HostileMail : public testing::Test {
protected:
    core_install core;
    std::string mail = core.base.file("MAIL");

    void SetUp() override {
        CreateDirectoryA(mail.c_str(), nullptr);
        std::string users;
        for (const char* user : {"ann", "bob", "carol", "dave", "victim", "victim2", "victim3", "victim4", "newbie", "frank"}) {
            CreateDirectoryA((mail + "\\" + user).c_str(), nullptr);
            users += std::string("U;") + user + ";" + user + "\n";
        }
        testsupport::write_file(mail + "\\ZEPHML.USR", users);
        for (const char* dir : {"SCRATCH", "NOTIFY"}) CreateDirectoryA(core.base.file(dir).c_str(), nullptr);
        testsupport::write_file(core.base.file("HELP.TXT"), "How to talk to the robot.\r\n");
        testsupport::write_file(core.base.file("CONFIRMS.TOL"), "Reply with OK to join ~P0 (ID ~P4).\r\n");
        testsupport::write_file(core.base.file("WELCOME.TXT"), "Welcome to ~P0, ~P4.\r\n");
        std::string lists = core.base.file("LISTS.TOL");
        testsupport::write_file(
            lists, "club\r\n    FILE: " + core.base.file("CLUB") + "\r\n    PUBLIC: Y\r\n    MODERATOR: ann@test.example\r\n"
                   "    PASSWORD: clubpw\r\n    WELCOME: " + core.base.file("WELCOME.TXT") + "\r\n\r\n"
                   "asked\r\n    FILE: " + core.base.file("ASKED") + "\r\n    PUBLIC: Y\r\n    CONFIRM_SUBS: Y\r\n\r\n"
                   "loopa\r\n    FILE: " + core.base.file("LOOPA") + "\r\n\r\n"
                   "loopb\r\n    FILE: " + core.base.file("LOOPB") + "\r\n");
        auto members = [&](const char* list, std::vector<std::string> addresses) {
            std::string text = std::string("# Tolvane List Membership File for list '") + list + "@test.example'\r\n";
            for (const std::string& a : addresses) text += member_line(a);
            testsupport::write_file(core.base.file(list) + ".MLF", text);
        };
        members("CLUB", {});
        members("ASKED", {});
        members("LOOPA", {"loopb@test.example", "carol@test.example"});
        members("LOOPB", {"loopa@test.example", "dave@test.example"});
        testsupport::write_file(core.base.file("TOLVANE.VIF"), "List_Version: 100\r\n");
        // No POSTMASTER: postmaster@test.example is no sender the core takes.
        testsupport::write_file(
            core.base.file("TOLVANE.INI"),
            "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() + "\r\nNEWMAIL_PATH: " + mail +
                "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 1\r\nLOGFILE: " + core.base.file("JOBS.LOG") + "\r\nLISTFILE: " + lists +
                "\r\nSCRATCH: " + core.base.file("SCRATCH") + "\r\n\r\n[Domains]\r\n*: test.example\r\n\r\n[Quillon]\r\n"
                "QUILLON: robot\r\nHELPFILE: " + core.base.file("HELP.TXT") + "\r\nNOTIFY: " + core.base.file("NOTIFY") +
                "\r\nLOGFILE: " + core.base.file("ROBOT.LOG") + "\r\n");
    }

    // Queues every mail, runs the core until the queue has settled (and the
    // loops had time to go round), then stops it.
    void deliver(const std::vector<hostile_mail>& mails) {
        queue_configure(core.queue().c_str(), 1800, 16, 0);
        queue_startup();
        int local = 0;
        for (const hostile_mail& m : mails) {
            if (m.from_outside) {
                job_record* job = create_job(QUEUE_CORE, m.envelope.c_str(), nullptr, 0);
                ASSERT_NE(job, nullptr) << m.name;
                add_job_recipient(job, m.recipient.c_str());
                append_job_data(job, m.message.data(), static_cast<int>(m.message.size()));
                close_job(job);
                release_job(job);
            }
        }
        queue_shutdown();
        for (const hostile_mail& m : mails)
            if (!m.from_outside)
                ASSERT_TRUE(testsupport::write_file(core.queue() + "\\LOCAL" + std::to_string(++local) + ".101",
                                                    "$$ " + m.envelope + "\r\nT " + m.recipient + "\r\n\r\n" + m.message));
        core_process process;
        ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + core.base.path() + "\""));
        // Settled: no core-queue job and no submission left for a few polls
        // in a row.
        int quiet = 0;
        for (int i = 0; i < 1800 && quiet < 40; ++i) {
            bool busy = !file_names(core.queue() + "\\*.101").empty() || !file_names(core.queue() + "\\MG*.QCF").empty();
            quiet = busy ? 0 : quiet + 1;
            Sleep(100);
        }
        EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
        EXPECT_EQ(process.wait(30000), 0);
    }

    std::vector<std::string> mailbox(const char* user) {
        std::vector<std::string> texts;
        for (const std::string& name : file_names(mail + "\\" + user + "\\*.CNM"))
            texts.push_back(testsupport::read_file(mail + "\\" + user + "\\" + name));
        return texts;
    }
    std::string all_of(const char* user) {
        std::string text;
        for (const std::string& m : mailbox(user)) text += m + "\n=====\n";
        return text;
    }
    std::string members(const char* list) { return testsupport::read_file(core.base.file(list) + ".MLF"); }
    std::string scratch_files() {
        std::string text;
        for (const std::string& name : file_names(core.base.file("SCRATCH") + "\\*.*"))
            text += testsupport::read_file(core.base.file("SCRATCH") + "\\" + name);
        return text;
    }
};

std::string robot_mail(const std::string& from, const std::string& subject, const std::string& body,
                       const std::string& extra_header = "") {
    return "From: " + from + "\r\nTo: robot@test.example\r\nSubject: " + subject + "\r\n" + extra_header + "\r\n" + body;
}

TEST_F(HostileMail, EachHostileMailHasItsSafeOutcome) {
    struct expectation {
        const char* name;
        std::function<void()> check;
    };
    const std::vector<hostile_mail> mails = {
        // A forged From on a list without CONFIRM_SUBS.
        {"forged From", true, "eve@far.example", "robot@test.example",
         robot_mail("victim@test.example", "join", "SUBSCRIBE club\r\n")},
        // BOUNCE with a forged sender: the attacker's text for a third party.
        {"bounce relay", true, "victim2@test.example", "robot@test.example",
         robot_mail("victim2@test.example", "echo", "BOUNCE\r\nBuy cheap pills at far.example now\r\n")},
        // 10,000 commands under a forged sender.
        {"command flood", true, "victim3@test.example", "robot@test.example",
         robot_mail("victim3@test.example", "flood", many("HELP\r\n", 10000))},
        // 10,000 confirmation requests for a forged Reply-To.
        {"confirmation flood", true, "eve@far.example", "robot@test.example",
         robot_mail("eve@far.example", "subscribe them", many("SUBSCRIBE asked\r\n", 10000),
                    "Reply-To: victim4@test.example\r\n")},
        // The list password where the member's name goes, from outside and
        // from a local user.
        {"password as a name (outside)", true, "bob@test.example", "robot@test.example",
         robot_mail("bob@test.example", "join", "SUBSCRIBE club clubpw\r\n")},
        {"password as a name (local)", false, "frank@test.example", "robot@test.example",
         robot_mail("frank@test.example", "join", "SUBSCRIBE club clubpw\r\n")},
        // Two lists that are members of each other.
        {"mutual lists", true, "poster@far.example", "loopa@test.example",
         "From: poster@far.example\r\nTo: loopa@test.example\r\nSubject: round and round\r\n\r\nHello.\r\n"},
        // A From broken by a bare CR into a second header line.
        {"bare CR in From", false, "carol@test.example", "robot@test.example",
         robot_mail("newbie@test.example\rBcc: victim@test.example", "join", "SUBSCRIBE club\r\n")},
        // A remailing request from outside that names a local user as its
        // envelope sender.
        {"remail from outside", true, "ann@test.example", "robot@test.example",
         robot_mail("ann@test.example", "later",
                    "REMAIL 79-12-31 23:59\r\nTo: victim@test.example\r\nFrom: ann@test.example\r\n\r\nspam\r\n")},
    };
    deliver(mails);

    const std::vector<expectation> expectations = {
        {"forged From: the victim is asked, not subscribed; the sender gets one reply", [&] {
             EXPECT_FALSE(has(members("CLUB"), "victim@test.example")) << members("CLUB");
             // The request came through although there is no POSTMASTER.
             std::vector<std::string> victim = mailbox("victim");
             ASSERT_EQ(victim.size(), 1u) << all_of("victim");
             EXPECT_TRUE(has(victim[0], "Subject: Mailing list 'club', subscription ID #")) << victim[0];
             EXPECT_FALSE(has(victim[0], "Welcome to club")) << victim[0];
         }},
        {"bounce relay: the text goes to no one; one confirmation request", [&] {
             std::string victim2 = all_of("victim2");
             EXPECT_FALSE(has(victim2, "cheap pills")) << victim2;
             EXPECT_LE(mailbox("victim2").size(), 2u) << victim2;  // the request, the reply
         }},
        {"command flood: one reply, bounded", [&] {
             std::vector<std::string> victim3 = mailbox("victim3");
             ASSERT_EQ(victim3.size(), 1u);
             EXPECT_TRUE(has(victim3[0], "How to talk to the robot.")) << victim3[0].substr(0, 2000);
             EXPECT_TRUE(has(victim3[0], "Only the first 50 commands of a message are carried out")) << victim3[0].substr(0, 2000);
             EXPECT_LT(victim3[0].size(), 20000u);
         }},
        {"confirmation flood: one request to the Reply-To", [&] {
             EXPECT_EQ(mailbox("victim4").size(), 1u) << all_of("victim4").substr(0, 2000);
         }},
        {"password as a name: kept nowhere, logged nowhere", [&] {
             std::string club = members("CLUB");
             EXPECT_TRUE(has(club, "\tfrank@test.example\t\t")) << club;  // the local user joined, without a name
             EXPECT_FALSE(has(club, "clubpw")) << club;
             EXPECT_FALSE(has(scratch_files(), "clubpw"));
             EXPECT_TRUE(has(all_of("bob"), "subscription ID #")) << all_of("bob");
             EXPECT_FALSE(has(all_of("bob"), "clubpw")) << all_of("bob");
             EXPECT_FALSE(has(all_of("frank"), "clubpw")) << all_of("frank");
             std::string log = testsupport::read_file(core.base.file("ROBOT.LOG"));
             EXPECT_TRUE(has(log, "SUBSCRIBE club")) << log;
             EXPECT_FALSE(has(log, "clubpw")) << log;
         }},
        {"mutual lists: each member gets one copy", [&] {
             EXPECT_EQ(mailbox("carol").size(), 1u);
             EXPECT_EQ(mailbox("dave").size(), 1u) << all_of("dave");
             EXPECT_TRUE(has(all_of("dave"), "Subject: round and round")) << all_of("dave");
         }},
        {"bare CR in From: no member made of it", [&] {
             std::string club = members("CLUB");
             EXPECT_FALSE(has(club, "newbie")) << club;
             EXPECT_FALSE(has(club, "Bcc")) << club;
         }},
        {"remail from outside: refused although the envelope names a local user", [&] {
             EXPECT_TRUE(file_names(core.base.file("NOTIFY") + "\\*.MSM").empty());
             EXPECT_TRUE(has(testsupport::read_file(core.base.file("JOBS.LOG")), "Remailing refused"));
         }},
    };
    for (const expectation& e : expectations) {
        SCOPED_TRACE(e.name);
        e.check();
    }
}

}  // namespace
