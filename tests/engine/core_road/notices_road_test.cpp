// tolvane.exe -W sending its own mail: failure notices with the message
// attached, delay warnings one level per check, automatic replies once per
// sender across restarts, and noticeboard deliveries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/addresses/address_fixture.h"
#include "tests/engine/compose/mime_referee.h"
#include "tests/engine/core_program/core_program.h"

namespace {

using testsupport::file_names;


// Holds one core installation per test, with the mailboxes and noticeboards kept under its base
// directory. A test writes its configuration and submissions first, then starts the core with
// run_core, so the core finds the files waiting when it starts. The members must stay in this
// order, because mail and boards are initialised from core.
struct notices : ::testing::Test {
    core_install core;
    std::string mail = core.base.file("MAIL");
    std::string boards = core.base.file("BOARDS");

    // Creates the users info and bob and one noticeboard whose short name is news. The directory
    // names must match the names in ZEPHML.USR, because the tests look for delivered mail in
    // mail\info and mail\bob.
    void SetUp() override {
        CreateDirectoryA(mail.c_str(), nullptr);
        std::string users;
        for (const char* user : {"info", "bob"}) {
            CreateDirectoryA((mail + "\\" + user).c_str(), nullptr);
            users += std::string("U;") + user + ";" + user + "\n";
        }
        testsupport::write_file(mail + "\\ZEPHML.USR", users);
        CreateDirectoryA(boards.c_str(), nullptr);
        CreateDirectoryA((boards + "\\B1").c_str(), nullptr);
        testsupport::write_file(boards + "\\B1\\NB.ID", "SHORT NAME: news\n");
        // Tests that need no further settings, such as the noticeboard one, run with this plain
        // configuration.
        write_ini("");
    }
    // Writes the whole configuration anew, so a second call replaces the first one's extra lines
    // instead of adding to them. The extra text lands at the end of the [Tolvane] section, so it
    // must hold keys of that section, each ended by CR LF. The core is started afresh by each
    // run_core, so call this before it.
    void write_ini(const std::string& extra) {
        testsupport::write_file(core.base.file("TOLVANE.INI"),
                                "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() +
                                    "\r\nNEWMAIL_PATH: " + mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 1\r\nZF_NOTIFY: 0\r\n"
                                    "NOTICEBOARDS: " + boards + "\r\n" + extra +
                                    "\r\n[Domains]\r\n*: test.example\r\n");
    }
    // Drops a submission into the queue directory. The name must differ from others still waiting
    // there, or the earlier file is overwritten. A failed ASSERT here leaves this function but not
    // the test that called it.
    void submit(const std::string& name, const std::string& text) {
        ASSERT_TRUE(testsupport::write_file(core.queue() + "\\" + name + ".101", text));
    }
    // Runs the core until done() holds (or a minute passed), then stops it.
    template <typename Done>
    void run_core(Done done) {
        core_process process;
        ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + core.base.path() + "\""));
        // With EXPECT instead of ASSERT, a failure here still reaches the taskkill below, so the
        // core is not left running.
        EXPECT_TRUE(wait_until_started(core, process));
        // 600 rounds of 100 ms make the minute, not counting the time done() itself takes.
        for (int i = 0; i < 600 && !done(); ++i) Sleep(100);
        // Asks once more, so a timeout is reported as a failure while the core is still stopped.
        // The condition must therefore be repeatable and free of side effects, and must still hold
        // once it has become true.
        EXPECT_TRUE(done());
        // Without /f, taskkill asks the process to close instead of ending it by force, and the
        // wait below expects an exit code of 0 within 30 seconds.
        EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
        EXPECT_EQ(process.wait(30000), 0);
    }
    // Looks at submissions, MG jobs and QCL files, but leaves out MO jobs: these are outgoing
    // mail, which stays in the queue here, so waiting for them would end in a timeout. An empty
    // queue also counts as settled, so tests combine this with the result they expect.
    bool queue_settled() {
        return file_names(core.queue() + "\\*.101").empty() && file_names(core.queue() + "\\MG*.QCF").empty() &&
               file_names(core.queue() + "\\*.QCL").empty();
    }
};

TEST_F(notices, FailedRecipientGetsOneNoticeWithTheOriginalAttached) {
    // The check on the text part below shows what the fields become: ~F the From line's content,
    // ~R the list of failed recipients.
    testsupport::write_file(core.base.file("FAILURE.TOL"), "Mail from ~F could not be delivered here:\n\n~R\n");
    write_ini("FAILFILE: " + core.base.file("FAILURE.TOL") + "\r\n");
    const std::string message = "From: Ann <ann@far.example>\r\nSubject: to nobody\r\n\r\nHello\r\n";
    // One recipient is unknown and one exists, so the same job must both deliver a copy to info
    // and produce a notice.
    submit("LOST", "$$ ann@far.example\r\nnobody@test.example\r\ninfo@test.example\r\n\r\n" + message);
    run_core([&] { return queue_settled() && !file_names(core.queue() + "\\MO*.QCF").empty(); });

    EXPECT_EQ(file_names(mail + "\\info\\*.CNM").size(), 1u);
    EXPECT_TRUE(file_names(core.queue() + "\\*.QCK").empty());
    std::vector<std::string> outgoing = file_names(core.queue() + "\\MO*.QDF");
    ASSERT_EQ(outgoing.size(), 1u);  // the notice, on its way to the far sender
    std::string path = core.queue() + "\\" + outgoing[0];
    std::string notice = testsupport::read_file(path);
    EXPECT_NE(notice.find("To: ann@far.example\r\n"), std::string::npos) << notice;
    mimereferee::Verdict v = mimereferee::judge(path, "road-failure");
    ASSERT_TRUE(v.ran) << "python3 did not answer";
    EXPECT_EQ(v.defects, 0);
    ASSERT_EQ(v.parts.size(), 4u);
    std::string text = v.parts[1].payload;
    // Drops the carriage returns, so the comparison below does not depend on how the payload's
    // line ends were decoded.
    for (size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
    EXPECT_NE(text.find("Mail from Ann <ann@far.example> could not be delivered here:\n\n*** nobody@test.example"),
              std::string::npos)
        << v.parts[1].payload;
    EXPECT_EQ(v.parts[2].type, "message/rfc822");
    size_t start = notice.find("Content-type: Message/RFC822\r\n\r\n");
    ASSERT_NE(start, std::string::npos);
    // The header searched for is 32 characters long with its two line ends (28 + 4), so start + 32
    // is the attachment's first byte. The original must follow byte for byte.
    EXPECT_EQ(notice.substr(start + 32, message.size()), message);
    // Right behind the original comes the line end that belongs to the MIME boundary, then the
    // boundary's two hyphens, so nothing was added to the attached message.
    EXPECT_EQ(notice.substr(start + 32 + message.size(), 4), "\r\n--");
}

// A failure notice goes to the one envelope sender: never to the other
// addresses a sender typed beside its own, and to nobody when the sender is
// no single address or is the null sender (a failed notice: a double
// bounce). Each job goes, and the job log says why nobody was told.
TEST_F(notices, FailureNoticeGoesToTheOneEnvelopeSenderOrToNobody) {
    const std::string log = core.base.file("JOBS.LOG");
    testsupport::write_file(core.base.file("FAILURE.TOL"), "Undeliverable:\n~R\n");
    write_ini("FAILFILE: " + core.base.file("FAILURE.TOL") + "\r\nLOGFILE: " + log + "\r\n");
    const std::string message = "From: Ann <ann@far.example>\r\nSubject: to nobody\r\n\r\nHello\r\n";
    // All three jobs fail on the same unknown recipient and differ just in the envelope sender:
    // two addresses, the null sender, and one plain address that may be told.
    submit("TWO", "$$ ann@far.example, victim@other.example\r\nnobody@test.example\r\n\r\n" + message);
    submit("NULL", "$$ <>\r\nnobody@test.example\r\n\r\n" + message);
    submit("ONE", "$$ cy@far.example\r\nnobody@test.example\r\n\r\n" + message);
    run_core([&] { return queue_settled() && !file_names(core.queue() + "\\MO*.QCF").empty(); });

    // Jobs whose sender cannot be told must not end up kept aside either.
    EXPECT_TRUE(file_names(core.queue() + "\\*.QCK").empty());
    std::vector<std::string> outgoing = file_names(core.queue() + "\\MO*.QCF");
    ASSERT_EQ(outgoing.size(), 1u);
    std::string control = testsupport::read_file(core.queue() + "\\" + outgoing[0]);
    EXPECT_NE(control.find("cy@far.example"), std::string::npos) << control;
    EXPECT_EQ(control.find("victim"), std::string::npos) << control;
    // Not even the first of the two typed addresses may be picked as the one to notify.
    EXPECT_EQ(control.find("ann@far.example"), std::string::npos) << control;
    std::string logged = testsupport::read_file(log);
    EXPECT_NE(logged.find("Notification discarded - not one valid address."), std::string::npos) << logged;
    EXPECT_NE(logged.find("Double bounce"), std::string::npos) << logged;
}

// "file:" and "tfile:" targets answer with a file's text or a template,
// sent to the message's reply address; but never to automatic or list
// mail, a loop-guarded address or the null sender, and once a day per
// address and file however many messages a forger sends.
TEST_F(notices, FileTargetsAnswerEachSenderOnceADay) {
    const std::string log = core.base.file("JOBS.LOG");
    testsupport::write_file(core.base.file("REPLY.TXT"), "Our price list:\r\nwidgets 3.50\r\n");
    testsupport::write_file(core.base.file("TREPLY.TOL"), "Dear ~X, about ~S:\nsee ~A you soon.\n");
    testsupport::write_file(core.base.file("ALIAS.TOL"),
                            addresstest::alias_file_bytes({{"prices@test.example", "file:" + core.base.file("REPLY.TXT")},
                                                           {"terms@test.example", "tfile:" + core.base.file("TREPLY.TOL")}}));
    // Answers come from the postmaster, who must exist here.
    write_ini("LOGFILE: " + log + "\r\nALIASFILE: " + core.base.file("ALIAS.TOL") + "\r\nPOSTMASTER: info\r\n");
    // Builds a message whose From and Reply-To are the same address, while the envelope sender is
    // given separately in each submission. The extra text goes among the headers, so it must be
    // empty or whole lines ended by CR LF.
    auto message = [](const std::string& from, const std::string& extra) {
        return "From: " + from + "\r\nReply-To: " + from + "\r\nSubject: prices please\r\n" + extra + "\r\nhi\r\n";
    };
    // Three requests from one address for one file: the first is answered and the other two are
    // refused, which gives the two log lines counted below.
    for (int i = 0; i < 3; ++i)
        submit("ASK" + std::to_string(i), "$$ victim@far.example\r\nprices@test.example\r\n\r\n" +
                                              message("victim@far.example", ""));
    submit("TERMS", "$$ cy@far.example\r\nterms@test.example\r\n\r\n" + message("cy@far.example", ""));
    submit("BULK", "$$ dan@far.example\r\nprices@test.example\r\n\r\n" + message("dan@far.example", "Precedence: bulk\r\n"));
    // The envelope sender is an ordinary address here, so what must stop the answer is the reply
    // address in the headers.
    submit("DAEMON", "$$ eve@far.example\r\nprices@test.example\r\n\r\n" + message("MAILER-DAEMON@far.example", ""));
    // The reverse case: the reply address is usable, but the envelope sender is null.
    submit("NULL", "$$ <>\r\nprices@test.example\r\n\r\n" + message("fay@far.example", ""));
    // Waits for at least two answers, so that a surplus one does not cause a timeout but shows in
    // the exact count below.
    run_core([&] { return queue_settled() && file_names(core.queue() + "\\MO*.QCF").size() >= 2; });

    EXPECT_TRUE(file_names(core.queue() + "\\*.QCK").empty());
    std::vector<std::string> sent = file_names(core.queue() + "\\MO*.QDF");
    ASSERT_EQ(sent.size(), 2u);
    // The file names do not tell which answer is whose, so both are searched as one text.
    std::string both;
    for (const std::string& name : sent) both += testsupport::read_file(core.queue() + "\\" + name);
    EXPECT_NE(both.find("To: victim@far.example\r\n"), std::string::npos) << both;
    EXPECT_NE(both.find("Subject: Re: prices please\r\n"), std::string::npos) << both;
    EXPECT_NE(both.find("Our price list:\r\nwidgets 3.50\r\n"), std::string::npos) << both;
    EXPECT_NE(both.find("To: cy@far.example\r\n"), std::string::npos) << both;
    // The sender gave no display name, so ~X becomes the bare address; ~S becomes the subject.
    EXPECT_NE(both.find("Dear cy@far.example, about prices please:"), std::string::npos) << both;
    for (const char* nobody : {"dan@", "MAILER-DAEMON", "fay@"}) EXPECT_EQ(both.find(nobody), std::string::npos) << nobody;
    std::string logged = testsupport::read_file(log);
    size_t today = 0;
    for (size_t at = logged.find("answered from this file today"); at != std::string::npos;
         at = logged.find("answered from this file today", at + 1))
        ++today;
    EXPECT_EQ(today, 2u) << logged;
    EXPECT_NE(logged.find("File reply not sent - automatic"), std::string::npos) << logged;
}

TEST_F(notices, DelayWarningsEscalateOneLevelPerCheckAndStop) {
    for (int level = 1; level <= 3; ++level)
        testsupport::write_file(core.base.file("DWARN" + std::to_string(level) + ".TOL"),
                                "Level " + std::to_string(level) + " after ~P2:\n~R\n");
    write_ini("DSN_TIME1: 1\r\nDSN_TIME2: 1\r\nDSN_TIME3: 1\r\n");
    // Mail to the outside waits in the queue: no module sends it.
    submit("WAIT", "$$ info@test.example\r\nfar@far.example\r\n\r\nFrom: info@test.example\r\nSubject: w\r\n\r\nx\r\n");
    run_core([&] { return queue_settled() && !file_names(core.queue() + "\\MO*.QCF").empty(); });
    // Counts whatever is in info's mailbox. The waiting message was sent by info, so its warnings
    // are delivered locally, and nothing else arrives there until LAST is submitted.
    auto warnings = [&] { return file_names(mail + "\\info\\*.CNM"); };
    EXPECT_TRUE(warnings().empty());
    // Each start checks once; each check sends the next level.
    for (size_t level = 1; level <= 3; ++level) {
        // A gap of 2.1 s spans at least two whole seconds wherever it begins, while a gap of 1.1 s
        // could be counted as just one.
        Sleep(2100);  // the warning delay is one second, counted in whole seconds
        // Earlier warnings stay in the mailbox, so the count must equal the level exactly: a start
        // that sent two levels at once would miss it and time out.
        run_core([&] { return warnings().size() == level && queue_settled(); });
        std::string sent;
        for (const std::string& name : warnings()) sent += testsupport::read_file(mail + "\\info\\" + name);
        EXPECT_NE(sent.find("Level " + std::to_string(level) + " after"), std::string::npos) << sent;
    }
    // A fourth check sends nothing: the poll that delivers this message made it.
    Sleep(2100);
    submit("LAST", "$$ info@test.example\r\ninfo@test.example\r\n\r\nFrom: info@test.example\r\nSubject: l\r\n\r\nx\r\n");
    // Four files are the three warnings and LAST itself.
    run_core([&] { return warnings().size() == 4 && queue_settled(); });
    std::vector<std::string> got = warnings();
    ASSERT_EQ(got.size(), 4u);
    std::string all;
    for (const std::string& name : got) all += testsupport::read_file(mail + "\\info\\" + name);
    // Searches for a second "Level 3" behind the first. This also passes when there is none at
    // all; the loop below checks that it is present.
    EXPECT_EQ(all.find("Level 3", all.find("Level 3") + 1), std::string::npos) << all;
    // The message has waited for seconds only, so ~P2 comes out as 0 hours at each level.
    for (const char* text : {"Level 1 after 0 hours:", "Level 2 after 0 hours:", "Level 3 after 0 hours:",
                             "far@far.example [Temporary failure - still trying to deliver]",
                             "Subject: Message delivery status"})
        EXPECT_NE(all.find(text), std::string::npos) << text << " in\n" << all;
}

TEST_F(notices, AutoreplyOncePerSenderAcrossRestarts) {
    // The reply text lies in bob's own mailbox directory; info has no such file.
    testsupport::write_file(mail + "\\bob\\AREPLY.ZF", "Bob is away.\r\n");
    auto replies = [&] { return file_names(core.queue() + "\\MO*.QCF"); };
    const std::string message = "From: Ann <ann@far.example>\r\nSubject: lunch\r\n\r\nx\r\n";
    submit("ONE", "$$ ann@far.example\r\nbob@test.example\r\n\r\n" + message);
    submit("TWO", "$$ ann@far.example\r\nbob@test.example\r\n\r\n" + message);
    // Mail with a List-Id is delivered like the rest but must get no reply, so it counts among the
    // three deliveries and not among the replies.
    submit("LIST", "$$ cy@far.example\r\nbob@test.example\r\n\r\nFrom: cy@far.example\r\nList-Id: <l.far.example>\r\n\r\nx\r\n");
    run_core([&] { return queue_settled() && file_names(mail + "\\bob\\*.CNM").size() == 3 && !replies().empty(); });
    submit("THREE", "$$ ann@far.example\r\nbob@test.example\r\n\r\n" + message);
    // The reply from the first run is still in the queue, so this waits for the fourth delivery,
    // and the count below shows whether the restart led to a second reply.
    run_core([&] { return queue_settled() && file_names(mail + "\\bob\\*.CNM").size() == 4; });
    std::vector<std::string> sent = file_names(core.queue() + "\\MO*.QDF");
    ASSERT_EQ(sent.size(), 1u);
    std::string reply = testsupport::read_file(core.queue() + "\\" + sent[0]);
    EXPECT_NE(reply.find("X-Autoreply-From: bob@test.example\r\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Subject: [Autoreply] Re: lunch\r\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\r\n\r\nBob is away.\r\n"), std::string::npos) << reply;
}

TEST_F(notices, NoticeboardAddressStoresItsFile) {
    // The part before %NB is the short name that SetUp wrote into B1\NB.ID, which is how the
    // message finds its directory.
    submit("NB", "$$ ann@far.example\r\nnews%NB@test.example\r\n\r\nFrom: ann@far.example\r\nSubject: n\r\n\r\nnews\r\n");
    run_core([&] { return queue_settled() && !file_names(boards + "\\B1\\*.CNB").empty(); });
    std::vector<std::string> stored = file_names(boards + "\\B1\\*.CNB");
    ASSERT_EQ(stored.size(), 1u);
    std::string text = testsupport::read_file(boards + "\\B1\\" + stored[0]);
    // Position 0 means the Newsgroups line is the very first of the stored file, ahead of the
    // message's own headers.
    EXPECT_EQ(text.find("Newsgroups: news\r\n"), 0u) << text;
    EXPECT_NE(text.find("Subject: n\r\n\r\nnews\r\n"), std::string::npos) << text;
    EXPECT_TRUE(file_names(core.queue() + "\\*.QCK").empty());
}

}  // namespace
