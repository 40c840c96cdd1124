// tolvane.exe -W given crafted submission files: what reaches a mailbox is
// exactly the message, without the fields only the store may write; what
// cannot be delivered is kept aside and logged, never lost or relayed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
