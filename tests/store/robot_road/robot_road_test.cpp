// tolvane.exe -W with the mail robot: command messages from local users and
// from outside go through the queue to the robot, and the replies land in
// the senders' mailboxes, where Python's email package reads them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "tests/engine/core_program/core_program.h"

namespace {

using testsupport::file_names;

// Polls every 100 ms for at most 600 rounds, about a minute, and returns as soon as enough names
// match. More files than asked for also count as success, so a test that needs an exact number has
// to check it afterwards.
bool wait_for_count(const std::string& pattern, size_t count) {
    for (int i = 0; i < 600; ++i) {
        if (file_names(pattern).size() >= count) return true;
        Sleep(100);
    }
    return false;
}

// Subject -> the fields Python read: From, To, defects, body (the last
// message of a subject wins); count_out: how many messages it read.
std::map<std::string, std::vector<std::string>> python_reads(size_t* count_out, const std::vector<std::string>& paths) {
    const std::string folder = REFEREE_DIR_WIN;
    // Messages left by an earlier run would be read along with the new ones and spoil the count.
    for (const std::string& old : file_names(folder + "\\*.eml")) DeleteFileA((folder + "\\" + old).c_str());
    // The copies are named by index (0.eml, 1.eml and so on), so equal file names from two
    // mailboxes cannot overwrite each other.
    for (size_t i = 0; i < paths.size(); ++i)
        CopyFileA(paths[i].c_str(), (folder + "\\" + std::to_string(i) + ".eml").c_str(), FALSE);
    std::string out = folder + "\\read.out";
    // The wait below takes this file as the sign that the script has finished, so an old one must
    // be gone before the start.
    DeleteFileA(out.c_str());
    // The script gets the folder in its Unix form, while this process uses the Windows form of the
    // path.
    std::string command = std::string("\"") + PYTHON_WIN + "\" " + REFEREE_SCRIPT + " " + REFEREE_DIR_UNIX + " " +
                          REFEREE_DIR_UNIX + "/read.out";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    *count_out = 0;
    std::map<std::string, std::vector<std::string>> read;
    // CreateProcessA takes the command line as a writable buffer, hence data() on a string that is
    // not const. If the start fails, the map stays empty and the count 0, which the caller's check
    // on the count reports.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return read;
    // Wine starts a Linux program without Windows handles worth closing.
    if (pi.hProcess) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    if (!wait_for_file(out, true, 60000)) return read;
    std::string data = testsupport::read_file(out);
    std::vector<std::string> fields;
    std::string field;
    // A field ends with 0x1f and a record with 0x1e. The last field needs its 0x1f too, because
    // text still in field at the record's end is not pushed. Of the six fields the first is
    // dropped and the second becomes the key, so the stored order is 0 From, 1 To, 2 defects, 3
    // body. The count rises for each accepted record, so two messages with one subject give count
    // 2 but a single map entry.
    for (char c : data) {
        if (c == '\x1f') {
            fields.push_back(field);
            field.clear();
        } else if (c == '\x1e') {
            if (fields.size() == 6) {
                read[fields[1]] = {fields[2], fields[3], fields[4], fields[5]};
                ++*count_out;
            }
            fields.clear();
        } else {
            field += c;
        }
    }
    return read;
}

// Builds a local submission: the envelope sender after "$$", the recipient after "T", a blank
// line, then the message itself. Envelope and From are separate parameters so that a test can let
// them disagree, as the forged mail does.
std::string submission(const std::string& envelope, const std::string& from, const std::string& subject,
                       const std::string& commands) {
    return "$$ " + envelope + "\r\nT robot@test.example\r\n\r\nFrom: " + from +
           "\r\nTo: robot@test.example\r\nSubject: " + subject + "\r\n\r\n" + commands;
}

// The job from outside is queued before the core starts, and the local submissions are dropped in
// while it runs. Most checks come after the core has stopped, when the lists, logs and stored
// requests no longer change.
TEST(RobotRoad, CommandMessagesAreAnsweredAndListsChangeOnlyWithProof) {
    core_install core;
    const std::string base = core.base.path();
    const std::string mail = core.base.file("MAIL");
    CreateDirectoryA(mail.c_str(), nullptr);
    for (const char* user : {"ann", "bob"}) CreateDirectoryA((mail + "\\" + user).c_str(), nullptr);
    for (const char* dir : {"SCRATCH", "NOTIFY"}) CreateDirectoryA(core.base.file(dir).c_str(), nullptr);
    testsupport::write_file(mail + "\\ZEPHML.USR", "U;ann;Ann Moderator\nU;bob;Bob Member\n");
    testsupport::write_file(core.base.file("HELP.TXT"), "How to talk to the robot.\n");
    // CLUB.MLF is not written here, so what the test later reads from it was made by the run. The
    // password serves twice: it is ann's proof for ADD, and it is the text that must not turn up
    // in the robot's log.
    testsupport::write_file(core.base.file("LISTS.TOL"), "club\n    FILE: " + core.base.file("CLUB.MLF") +
                                                             "\n    TITLE: The club\n    PUBLIC: Y\n"
                                                             "    MODERATOR: ann@test.example\n    PASSWORD: clubpw\n");
    const std::string log = core.base.file("JOBS.LOG");
    testsupport::write_file(
        core.base.file("TOLVANE.INI"),
        "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() + "\r\nNEWMAIL_PATH: " + mail +
            "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 2\r\nLOGFILE: " + log + "\r\nLISTFILE: " + core.base.file("LISTS.TOL") +
            "\r\nSCRATCH: " + core.base.file("SCRATCH") + "\r\n\r\n[Domains]\r\n*: test.example\r\n\r\n[Quillon]\r\n"
            "QUILLON: robot\r\nHELPFILE: " + core.base.file("HELP.TXT") + "\r\nNOTIFY: " + core.base.file("NOTIFY") +
            "\r\nLOGFILE: " + core.base.file("ROBOT.LOG") + "\r\n");

    // A message from outside (no local submission) waits in the queue: it
    // asks the robot to remail a message to a third party.
    queue_configure(core.queue().c_str(), 1800, 16, 0);
    // This process works on the queue itself for a moment. It shuts the queue down again before
    // the core starts, so the two do not work on it at once.
    queue_startup();
    job_record* outside = create_job(QUEUE_CORE, "eve@far.example", nullptr, 0);
    ASSERT_NE(outside, nullptr);
    add_job_recipient(outside, "robot@test.example");
    // The first blank line ends the outer header. REMAIL is then the command, and the lines after
    // it are the complete message to be sent on, with a header and blank line of its own.
    const std::string relay = "From: eve@far.example\r\nTo: robot@test.example\r\nSubject: relay\r\n\r\n"
                              "REMAIL 26-01-01 00:00\r\nTo: victim@far.example\r\nFrom: eve@far.example\r\n\r\nspam\r\n";
    append_job_data(outside, relay.data(), static_cast<int>(relay.size()));
    close_job(outside);
    release_job(outside);
    queue_shutdown();

    core_process process;
    ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + base + "\""));
    // PASSWORD stands before the ADD it has to prove. REMAIL comes last because the lines after it
    // are the message to remail. The year 79 is read as 2079, as the replies show, so both
    // requests are still waiting when the folder is checked.
    ASSERT_TRUE(testsupport::write_file(
        core.queue() + "\\ANN.101",
        submission("ann@test.example", "Ann <ann@test.example>", "additions",
                   "PASSWORD clubpw\r\nADD club carol@far.example Carol\r\nSTATUS club\r\n"
                   "NOTIFY ME 79-12-31 23:58 the year is ending\r\nREMAIL 79-12-31 23:59\r\n"
                   "To: friend@far.example\r\nFrom: ann@test.example\r\nSubject: later\r\n\r\nHappy new year\r\n")));
    // The From names the moderator but the envelope does not, and no password is given. The
    // command must therefore change nothing and only lead to a question to ann.
    ASSERT_TRUE(testsupport::write_file(
        core.queue() + "\\FORGED.101",
        submission("eve@far.example", "ann@test.example", "forged", "ADD club mallory@far.example\r\n")));
    ASSERT_TRUE(testsupport::write_file(core.queue() + "\\BOB.101",
                                        submission("bob@test.example", "bob@test.example", "questions",
                                                   "HELP\r\nVERIFY ann@test.example\r\nLIST\r\nFINGER ann@test.example\r\n")));

    // ann: one reply with the report of her additions and the notice and
    // remail confirmations, and the confirmation request for the forged
    // command (whose report goes to its envelope sender); bob: one reply with
    // help, verification, list and finger.
    ASSERT_TRUE(wait_for_count(mail + "\\ann\\*.CNM", 2)) << testsupport::read_file(log);
    ASSERT_TRUE(wait_for_count(mail + "\\bob\\*.CNM", 1)) << testsupport::read_file(log);
    // The refusal is awaited in the log, for up to 30 seconds. A timeout is not reported here but
    // by the check on the same text further down.
    for (int i = 0; i < 300 && testsupport::read_file(log).find("Remailing refused") == std::string::npos; ++i) Sleep(100);
    // Without /F taskkill asks the program to close instead of ending it, so exit code 0 stands
    // for an orderly stop.
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(30000), 0);

    std::string members = testsupport::read_file(core.base.file("CLUB.MLF"));
    EXPECT_NE(members.find("carol@far.example\tCarol"), std::string::npos) << members;
    EXPECT_EQ(members.find("mallory"), std::string::npos) << members;
    std::string jobs = testsupport::read_file(log);
    EXPECT_NE(jobs.find("Remailing refused"), std::string::npos) << jobs;
    // Only ann's requests wait for their time, the remail from her.
    std::vector<std::string> waiting = file_names(core.base.file("NOTIFY") + "\\*.*");
    // One notice and one remail, both from ann. A stored request from eve would make it three.
    ASSERT_EQ(waiting.size(), 2u);
    std::vector<std::string> remails = file_names(core.base.file("NOTIFY") + "\\*.MSM");
    ASSERT_EQ(remails.size(), 1u);
    std::string remail = testsupport::read_file(core.base.file("NOTIFY") + "\\" + remails[0]);
    // rfind with position 0 tests for a prefix: the stored file has to begin with the sender's
    // line.
    EXPECT_EQ(remail.rfind("X-Real-Sender: ann@test.example\r\nReceived: from spooler by test.example (Tolvane/32 v1.0); ", 0), 0u)
        << remail;
    EXPECT_NE(remail.find("\r\nTo: friend@far.example\r\nFrom: ann@test.example\r\nSubject: later\r\n\r\nHappy new year\r\n"),
              std::string::npos) << remail;
    std::vector<std::string> notices = file_names(core.base.file("NOTIFY") + "\\*.MRN");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(testsupport::read_file(core.base.file("NOTIFY") + "\\" + notices[0]), "ann\r\nthe year is ending\r\n");

    std::vector<std::string> replies;
    for (const char* user : {"ann", "bob"})
        for (const std::string& name : file_names(mail + "\\" + user + "\\*.CNM"))
            replies.push_back(mail + "\\" + user + "\\" + name);
    size_t count = 0;
    auto read = python_reads(&count, replies);
    // Two messages for ann and one for bob. The count is used instead of the map's size, which
    // would hide a repeated subject.
    ASSERT_EQ(count, 3u) << "python3 did not read the replies";
    for (const auto& [subject, fields] : read) {
        SCOPED_TRACE(subject);
        EXPECT_EQ(fields[2], "0");  // no defects
    }
    // The subject is asserted first because operator[] would quietly insert an empty entry, and
    // indexing its fields would then run out of bounds.
    ASSERT_TRUE(read.count("Re: additions"));
    EXPECT_NE(read["Re: additions"][3].find("\"carol@far.example\" has been added to list \"club\"."), std::string::npos);
    EXPECT_NE(read["Re: additions"][3].find("\"ann@test.example\" is not subscribed to \"club\"."), std::string::npos)
        << read["Re: additions"][3];
    EXPECT_EQ(read["Re: additions"][1], "ann@test.example");
    EXPECT_EQ(read["Re: additions"][0], "Mail Server <robot@test.example>");  // the robot itself, whatever the To said
    EXPECT_NE(read["Re: additions"][3].find("Remail queued\n\nYour message will be remailed on 31 Dec 2079, 23:59\n"),
              std::string::npos) << read["Re: additions"][3];
    EXPECT_NE(read["Re: additions"][3].find("Notification queued\n\nNotification queued for 31 Dec 2079, 23:58,\n"
                                            "   'the year is ending'\n"),
              std::string::npos) << read["Re: additions"][3];
    bool request = false;
    // The subject ends in an ID that is not known beforehand, so the request is searched by
    // prefix. Its body has to quote the command, so that ann can see what she would confirm.
    for (const auto& [subject, fields] : read)
        if (subject.rfind("Command confirmation ID #", 0) == 0) {
            request = true;
            EXPECT_NE(fields[3].find("ADD club mallory@far.example"), std::string::npos);
            EXPECT_EQ(fields[0], "Mail Server <robot@test.example>");
        }
    EXPECT_TRUE(request);
    ASSERT_TRUE(read.count("Re: questions"));
    EXPECT_EQ(read["Re: questions"][3].rfind("> HELP\n\nHow to talk to the robot.\n", 0), 0u) << read["Re: questions"][3];
    // These checks read the raw mailbox files, where lines end in CR LF. The bodies that came
    // through Python have plain LF, so the expected texts of the two kinds cannot be swapped.
    std::string answers;
    for (const std::string& name : file_names(mail + "\\bob\\*.CNM")) answers += testsupport::read_file(mail + "\\bob\\" + name);
    EXPECT_NE(answers.find("Verification response for address -\r\n\r\n     <ann@test.example>\r\n\r\n"
                           "Address OK, mailbox \"ann\", identity \"Ann Moderator\".\r\n"),
              std::string::npos) << answers;
    EXPECT_NE(answers.find("Lists at host test.example\r\n\r\nList club@test.example  \"The club\"\r\n"), std::string::npos)
        << answers;
    EXPECT_NE(read["Re: questions"][3].find("Finger information\n\n[ann@test.example]\nIn real life: Ann Moderator\n"
                                            "Mail is enabled.\n"),
              std::string::npos) << read["Re: questions"][3];
    std::string robot_log = testsupport::read_file(core.base.file("ROBOT.LOG"));
    // The line end directly after the command shows that the log keeps the word PASSWORD and
    // leaves out its argument.
    EXPECT_NE(robot_log.find("  PASSWORD\r\n"), std::string::npos) << robot_log;
    EXPECT_EQ(robot_log.find("clubpw"), std::string::npos) << robot_log;
}

}  // namespace
