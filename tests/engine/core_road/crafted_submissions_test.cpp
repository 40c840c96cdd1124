// tolvane.exe -W given crafted submission files: what reaches a mailbox is
// exactly the message, without the fields only the store may write; what
// cannot be delivered is kept aside and logged, never lost or relayed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/messages/msgfile.h"
#include "tests/engine/core_program/core_program.h"

namespace {

using testsupport::file_names;

std::string only_message(const std::string& folder) {
    std::vector<std::string> names = file_names(folder + "\\*.CNM");
    if (names.size() != 1) return "(" + std::to_string(names.size()) + " messages)";
    return testsupport::read_file(folder + "\\" + names[0]);
}

struct road : ::testing::Test {
    core_install core;
    std::string mail = core.base.file("MAIL");
    std::string log_template = core.base.file("JOBS-~y~m~d.LOG");

    void SetUp() override {
        CreateDirectoryA(mail.c_str(), nullptr);
        std::string users;
        for (const char* user : {"info", "bob", "carol", "dave"}) {
            CreateDirectoryA((mail + "\\" + user).c_str(), nullptr);
            users += std::string("U;") + user + ";" + user + "\n";
        }
        testsupport::write_file(mail + "\\ZEPHML.USR", users);
        testsupport::write_file(core.base.file("TOLVANE.INI"),
                                "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() +
                                    "\r\nNEWMAIL_PATH: " + mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 1\r\nLOGFILE: " +
                                    log_template + "\r\n\r\n[Domains]\r\n*: test.example\r\n\r\n[Groups]\r\nstaff: " +
                                    core.base.file("STAFF") + "\r\n");
    }

    void submit(const std::string& name, const std::string& text) {
        ASSERT_TRUE(testsupport::write_file(core.queue() + "\\" + name + ".101", text));
    }

    // Runs the core until no submission and no core-queue job is left (and,
    // when given, a file of the pattern exists), then stops it.
    void run_core(const std::string& switches = "", const std::string& wait_for = "") {
        core_process process;
        ASSERT_TRUE(start_core(&process, core.exe(), switches + "-W -D \"" + core.base.path() + "\""));
        // A run with nothing to do would otherwise ask for the stop before the
        // core can hear it.
        ASSERT_TRUE(wait_until_started(core, process));
        for (int i = 0; i < 400; ++i) {
            Sleep(100);
            if (file_names(core.queue() + "\\*.101").empty() && file_names(core.queue() + "\\MG*.QCF").empty() &&
                file_names(core.queue() + "\\*.QCL").empty() && (wait_for.empty() || !file_names(wait_for).empty()))
                break;
        }
        EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
        EXPECT_EQ(process.wait(30000), 0);
    }

    std::string log_text() {
        SYSTEMTIME now;
        GetLocalTime(&now);
        char name[32];
        std::snprintf(name, sizeof name, "JOBS-%02d%02d%02d.LOG", now.wYear % 100, now.wMonth, now.wDay);
        return testsupport::read_file(core.base.file(name));
    }
};

TEST_F(road, DeliveredMessagesAreExactlyTheMessage) {
    const std::string forged =
        "From: Ann <ann@far.example>\r\nX-ZFFlags : 16 0 0 FAKE\r\nx-zfdfrom: The Boss\r\n"
        "X-ZFDSubject:\tPay now\r\nX-FINFO: a.exe\r\n  continued-finfo\r\nX-Enclosure-Info\t: b.exe\r\n"
        "Subject: forged\r\n\r\nBody\r\n";
    submit("FORGED", "$$ ann@far.example\r\ninfo@test.example\r\n\r\n" + forged);
    const char raw[] = "From: ann@far.example\r\nSubject: has\0nul\r\n\r\nbody\0line\r\nend\r\n";
    const std::string nul(raw, sizeof raw - 1);
    submit("ZEROBYTE", "$$ ann@far.example\r\nbob@test.example\r\n\r\n" + nul);
    submit("SPELLINGS", "$$ ann@far.example\r\n<carol@test.example>\r\ncarol@TEST.EXAMPLE\r\nT Carol@test.example\r\n\r\n"
                        "From: ann@far.example\r\nSubject: once\r\n\r\nonce\r\n");
    run_core();

    std::string info = only_message(mail + "\\info");
    EXPECT_NE(info.find("Subject: forged\r\n\r\nBody\r\n"), std::string::npos) << info;
    for (const char* forged_field : {"ZFFlags", "zfdfrom", "X-ZFDSubject", "FINFO", "continued-finfo", "Enclosure"})
        EXPECT_EQ(info.find(forged_field), std::string::npos) << forged_field << " in\n" << info;

    std::string bob = only_message(mail + "\\bob");
    EXPECT_NE(bob.find(nul), std::string::npos) << bob;
    EXPECT_NE(bob.find("X-Envelope-To: bob@test.example\r\n"), std::string::npos) << bob;

    EXPECT_EQ(file_names(mail + "\\carol\\*.CNM").size(), 1u);
}

TEST_F(road, WhatCannotBeDeliveredIsKeptAsideAndLogged) {
    const std::string message = "From: ann@far.example\r\nSubject: s\r\n\r\nx\r\n";
    submit("NOBLANK", "$$ ann@far.example\r\ninfo@test.example\r\nFrom: ann@far.example\r\nSubject: s\r\n");
    submit("LONG", "$$ ann@far.example\r\n" + std::string(9000, 'a') + "@test.example\r\n\r\n" + message);
    submit("EVIL", "$$ ann@far.example\r\ninfo@test.example@evil.example\r\n\r\n" + message);
    submit("UNKNOWN", "$$ ann@far.example\r\nnobody@test.example\r\n\r\n" + message);
    submit("GROUP", "$$ ann@far.example\r\nstaff@test.example\r\n\r\n" + message);
    std::string hops;
    for (int i = 0; i < 31; ++i) hops += "Received: from hop" + std::to_string(i) + "\r\n";
    submit("LOOP", "$$ ann@far.example\r\ndave@test.example\r\n\r\n" + hops + message);
    run_core();

    // Refused submissions stay, renamed, with nothing made of them.
    EXPECT_EQ(file_names(core.queue() + "\\NOBLANK.BAD").size(), 1u);
    EXPECT_EQ(file_names(core.queue() + "\\LONG.BAD").size(), 1u);
    EXPECT_TRUE(file_names(mail + "\\info\\*.CNM").empty());
    // Failed jobs stay aside, each in the log; nothing was relayed.
    EXPECT_EQ(file_names(core.queue() + "\\*.QCK").size(), 4u);
    EXPECT_TRUE(file_names(core.queue() + "\\MO*.*").empty());
    EXPECT_TRUE(file_names(mail + "\\dave\\*.CNM").empty());
    std::string log = log_text();
    int kept = 0;
    for (size_t at = log.find("kept aside"); at != std::string::npos; at = log.find("kept aside", at + 1)) ++kept;
    EXPECT_EQ(kept, 4) << log;
    EXPECT_NE(log.find("Message loop detected"), std::string::npos) << log;
    EXPECT_NE(log.find("members cannot be listed"), std::string::npos) << log;
}

// What the store makes of a delivered message: its summary, read by the
// store's own message-file reader.
message_summary stored_summary(const std::string& path) {
    message_summary summary{};
    msgfile_handle handle = msgfile_open(path.c_str(), 0);
    if (handle > 0) {
        scan_message_summary(handle, &summary);
        msgfile_close(handle);
    }
    return summary;
}

// Every way of spelling a store-only field that the store's reader would
// obey: delivery and the reader cut lines at the same places (a bare CR
// ends a line in both) and compare names the same way, so none of these
// sets the stored message's sender, subject, flags or id.
TEST_F(road, StoreOnlyFieldsCannotBeForgedInAnySpelling) {
    struct spelling {
        const char* name;
        std::string header;
    };
    const spelling spellings[] = {
        {"cr_inside_name", "X-ZF\rFlags: 16 5 0 FAKEID\r\nX-ZFDF\rrom: The Boss\r\n"},
        {"cr_before_name", "\rX-ZFDFrom: The Boss\r\n\rX-ZFFlags: 16 5 0 FAKEID\r\n"},
        {"cr_alone_as_line_ends", "X-ZFDSubject: Pay now\rX-ZFFlags: 16 5 0 FAKEID\rX-ZFDFrom: The Boss\r"},
        {"colon_on_continuation", "X-ZFDFrom\r\n : The Boss\r\nX-ZFFlags\r\n\t: 16 5 0 FAKEID\r\n"},
        {"case_and_blanks", "x-zfdsubject\t : Pay now\r\nx-ZfFlAgS : 16 5 0 FAKEID\r\nX-ZFDFROM:The Boss\r\n"},
        {"soft_hyphen_in_name", "X-ZF\xAD" "Flags: 16 5 0 FAKEID\r\nX-ZFD\xAD" "From: The Boss\r\n"},
        {"lf_only", "X-ZFDFrom: The Boss\nX-ZFFlags: 16 5 0 FAKEID\n"},
    };
    const int count = static_cast<int>(sizeof spellings / sizeof spellings[0]);
    std::string users;
    for (int i = 0; i < count; ++i) {
        std::string user = std::string("s") + std::to_string(i);
        CreateDirectoryA((mail + "\\" + user).c_str(), nullptr);
        users += "U;" + user + ";" + user + "\n";
        submit(spellings[i].name, "$$ ann@far.example\r\n" + user + "@test.example\r\n\r\n"
                                  "From: Ann <ann@far.example>\r\nSubject: Real subject\r\n" +
                                      spellings[i].header + "\r\nBody\r\n");
    }
    testsupport::write_file(mail + "\\ZEPHML.USR", testsupport::read_file(mail + "\\ZEPHML.USR") + users);
    run_core();

    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(spellings[i].name);
        std::string folder = mail + "\\s" + std::to_string(i);
        std::vector<std::string> names = file_names(folder + "\\*.CNM");
        ASSERT_EQ(names.size(), 1u);
        message_summary summary = stored_summary(folder + "\\" + names[0]);
        EXPECT_STREQ(summary.from, "Ann");
        EXPECT_STREQ(summary.subject, "Real subject");
        EXPECT_EQ(summary.flags & 0x10u, 0u);
        EXPECT_EQ(summary.colour, 0);
        EXPECT_STREQ(summary.id, "");
        // The file holds CR LF line ends only: no reader can cut it
        // otherwise.
        std::string text = testsupport::read_file(folder + "\\" + names[0]);
        for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1))
            EXPECT_EQ(text[at + 1], '\n') << "bare CR at " << at << " in\n" << text;
    }
}

// However the last line ends, the stored message ends with one CR LF.
TEST_F(road, TheLastLineEndsWithOneLineEnd) {
    const std::string head = "$$ ann@far.example\r\ninfo@test.example\r\n\r\nFrom: ann@far.example\r\n"
                             "Subject: s\r\n\r\nfirst\r\n";
    submit("BARECR", head + "last\r");
    run_core();
    EXPECT_TRUE(only_message(mail + "\\info").ends_with("\r\nfirst\r\nlast\r\n")) << only_message(mail + "\\info");
    testsupport::remove_tree(mail + "\\info");
    CreateDirectoryA((mail + "\\info").c_str(), nullptr);
    submit("NOEND", head + "last");
    run_core();
    EXPECT_TRUE(only_message(mail + "\\info").ends_with("\r\nfirst\r\nlast\r\n")) << only_message(mail + "\\info");
}

// A mailbox directory deep in the file system (far longer than the 66
// characters the old user record held) is the user's all the same.
TEST_F(road, UsersWithLongMailboxPathsReceiveMail) {
    const std::string deep = mail + "\\" + std::string(90, 'd');
    CreateDirectoryA(deep.c_str(), nullptr);
    CreateDirectoryA((deep + "\\longuser").c_str(), nullptr);
    testsupport::write_file(deep + "\\ZEPHML.USR", "U;longuser;Long User\n");
    testsupport::write_file(core.base.file("TOLVANE.INI"),
                            "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() +
                                "\r\nNEWMAIL_PATH: " + deep + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 1\r\n\r\n"
                                "[Domains]\r\n*: test.example\r\n");
    submit("LONG", "$$ ann@far.example\r\nlonguser@test.example\r\n\r\nFrom: ann@far.example\r\nSubject: s\r\n\r\nx\r\n");
    run_core();
    ASSERT_GT(deep.size(), 66u);
    EXPECT_EQ(file_names(deep + "\\longuser\\*.CNM").size(), 1u);
    EXPECT_TRUE(file_names(core.queue() + "\\*.QCK").empty());
}

// A failed job kept aside is kept as long as a job may wait in the queue
// (with the default retries, 8.5 hours), then deleted with its files when
// the core starts (and at the daily maintenance).
TEST_F(road, KeptJobsAreAgedOut) {
    const std::string message = "From: ann@far.example\r\nSubject: s\r\n\r\nx\r\n";
    submit("OLD", "$$ ann@far.example\r\nnobody@test.example\r\n\r\n" + message);
    submit("NEW", "$$ ann@far.example\r\nnoone@test.example\r\n\r\n" + message);
    run_core();
    std::vector<std::string> kept = file_names(core.queue() + "\\*.QCK");
    ASSERT_EQ(kept.size(), 2u);
    const std::string old_job = core.queue() + "\\" + kept[0];
    std::string control = testsupport::read_file(old_job);
    size_t df = control.find("DF: ");
    ASSERT_NE(df, std::string::npos) << control;
    const std::string data = core.queue() + "\\" + control.substr(df + 4, control.find_first_of("\r\n", df) - df - 4);
    ASSERT_TRUE(testsupport::file_exists(data));
    HANDLE h = CreateFileA(old_job.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart -= 9ull * 3600 * 10000000;  // nine hours ago
    FILETIME then{t.LowPart, t.HighPart};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &then));
    CloseHandle(h);

    run_core();
    EXPECT_FALSE(testsupport::file_exists(old_job));
    EXPECT_FALSE(testsupport::file_exists(data));
    EXPECT_TRUE(testsupport::file_exists(core.queue() + "\\" + kept[1]));
}

// The first QN_*.DLL beside tolvane.exe answers the user questions; -N
// keeps the core to its own user database.
TEST_F(road, DirectoryModuleBesideTheProgramIsLoadedUnlessStandalone) {
    ASSERT_TRUE(CopyFileA(TEST_MODULE_DIR "\\QN_TEST.DLL", core.program.file("QN_TEST.DLL").c_str(), FALSE));
    // The test module keeps the mailbox of its one user, moduser, where the
    // core it runs in is told.
    const std::string box = core.base.file("MODBOX");
    CreateDirectoryA(box.c_str(), nullptr);
    SetEnvironmentVariableA("QN_TEST_MAILBOX", box.c_str());
    const std::string message = "From: ann@far.example\r\nSubject: s\r\n\r\nx\r\n";

    submit("MOD", "$$ ann@far.example\r\nmoduser@test.example\r\n\r\n" + message);
    run_core("-N ");
    EXPECT_TRUE(file_names(box + "\\*.CNM").empty());
    EXPECT_EQ(file_names(core.queue() + "\\*.QCK").size(), 1u);

    submit("MOD", "$$ ann@far.example\r\nmoduser@test.example\r\n\r\n" + message);
    run_core("", core.queue() + "\\MO*.QCF");
    EXPECT_EQ(file_names(box + "\\*.CNM").size(), 1u);
    // It also forwards moduser's mail (keeping a copy): one outgoing job.
    EXPECT_EQ(file_names(core.queue() + "\\MO*.QCF").size(), 1u);
    SetEnvironmentVariableA("QN_TEST_MAILBOX", nullptr);
}

}  // namespace
