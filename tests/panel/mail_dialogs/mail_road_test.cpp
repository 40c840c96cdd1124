// The whole road through the dialogs with the real mail-server core in the
// panel's Tolvane folder: set up the server, add a domain and two accounts
// while it runs, restart it as offered, and the core delivers a message to
// each account; then one account and its mailbox are deleted.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/core/process/process_launch.h"
#include "panel/dialogs/mail/mailserver_config.h"
#include "panel/dialogs/mail/mailserver_new.h"
#include "panel/dialogs/mail/mailserver_newacc.h"
#include "panel/dialogs/mail/mailserver_newdomain.h"
#include "tests/panel/mail_dialogs/mail_fixture.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;

namespace {

std::vector<std::string> messages(const std::string& mailbox) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((mailbox + "\\*.CNM").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

// What lies under folder, with the text of small files: shown when the
// core did not deliver, so the reason (queue, log, failure file) is at hand.
std::string tree(const std::string& folder) {
    std::string out;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::string name = found.cFileName, path = folder + "\\" + name;
        if (name == "." || name == ".." || name == "tolvane.exe" || name == "TOLVANE.DAT") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out += path + "\\\n" + tree(path);
        } else {
            out += path + "\n";
            if (found.nFileSizeLow < 2000) out += testsupport::read_file(path) + "\n";
        }
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return out;
}

class MailRoad : public ::testing::Test {
protected:
    void SetUp() override {
        mailtest::PrepareMailFolder(bench_);
        // The real core instead of the stand-in, polling every 2 seconds.
        for (const char* file : {"tolvane.exe", "TOLVANE.DAT"})
            ASSERT_TRUE(paneltest::copy_from_bin(file, bench_.path("Tolvane"))) << file;
        testsupport::write_file(bench_.path("Tolvane\\Tolvane.ini"), "[General]\r\n\r\n[Tolvane]\r\nPOLL: 2\r\n");
        // The panel starts the core through the shell, for real here.
        panel::SetShellOpener({});
    }
    void TearDown() override { KillTask(bench_.wfolder() + L"Tolvane\\tolvane.exe"); }

    bool core_runs() { return bench_.main().IsProcessRunning(bench_.wfolder() + L"Tolvane\\tolvane.exe", true); }

    void create(const std::wstring& user, const std::wstring& full_name, int restart_answer) {
        TTolvaneMailServerNewAcc dialog(app(), bench_.main(), config_);
        bench_.Show(dialog);
        bench_.Type(dialog.username, user);
        bench_.Type(dialog.passwort, user + L"-pw");
        bench_.Type(dialog.name, full_name);
        bench_.AnswerBoxes({IDOK, restart_answer});
        bench_.Click(dialog.Button1);
        bench_.Hide(dialog);
    }

    bench::DialogBench bench_;
    TTolvaneMailServerConfig config_{app(), bench_.main()};
};

TEST_F(MailRoad, SetUpAddAccountsDeliverToEachAndDeleteOne) {
    TTolvaneMailserverNew setup(app(), bench_.main());
    bench_.Show(setup);
    bench_.Type(setup.Edit1, L"mail.example");
    bench_.Click(setup.InstallAsServiceCheckBox);
    bench_.Click(setup.CheckBox1);
    bench_.Click(setup.Button1);
    bench_.Hide(setup);
    ASSERT_NE(bench_.BoxTexts().find("erfolgreich eingerichtet"), std::string::npos) << bench_.BoxTexts();
    ASSERT_TRUE(core_runs());
    EXPECT_EQ(bench_.main().GetSetting(L"general", L"tolvane_install"), L"1");

    bench_.Show(config_);
    {
        TTolvaneMailServerNewDomain dialog(app(), bench_.main(), config_);
        bench_.Show(dialog);
        bench_.Type(dialog.Edit1, L"example.org");
        bench_.AnswerBoxes({IDOK, IDNO});
        bench_.Click(dialog.Button1);
        bench_.Hide(dialog);
    }
    create(L"alice", L"Alice Archer", IDNO);
    bench_.boxes().clear();
    create(L"bob", L"Bob Baker", IDYES);
    // Each change asked for the restart while the core ran; the last answer
    // armed it.
    EXPECT_NE(bench_.BoxTexts().find("neu gestartet"), std::string::npos) << bench_.BoxTexts();
    ASSERT_TRUE(bench_.main().TolvaneRestartTimer.enabled());
    bench_.main().TolvaneRestartTimerTimer();
    ASSERT_TRUE(core_runs());

    const std::string queue = bench_.path("Tolvane\\QUEUE\\");
    const std::string body = "From: Ann <ann@far.example>\r\nSubject: road\r\n\r\nHello\r\n";
    ASSERT_TRUE(testsupport::write_file(queue + "ROAD.101", "$$ ann@far.example\r\nT alice@example.org\r\n\r\n" + body));
    ASSERT_TRUE(testsupport::write_file(queue + "ROAD2.101", "$$ ann@far.example\r\nT bob@mail.example\r\n\r\n" + body));
    const std::string alice = bench_.path("Tolvane\\MAIL\\alice"), bob = bench_.path("Tolvane\\MAIL\\bob");
    ASSERT_TRUE(paneltest::WaitFor([&] { return messages(alice).size() == 1 && messages(bob).size() == 1; }, 90000))
        << "alice: " << messages(alice).size() << ", bob: " << messages(bob).size() << "\n"
        << tree(bench_.path("Tolvane"));
    EXPECT_NE(testsupport::read_file(alice + "\\" + messages(alice)[0]).find("Subject: road\r\n"), std::string::npos);

    // Deleting bob takes his mailbox with the delivered message.
    config_.show_tab_sheet(config_.TabSheet5);
    ASSERT_TRUE(bench_.ChooseRow(config_.ListView1, L"bob"));
    bench_.AnswerBoxes({IDYES, IDOK, IDNO});
    bench_.Click(config_.Button4);
    EXPECT_FALSE(mailtest::IsFolder(bob));
    EXPECT_EQ(messages(alice).size(), 1u);
    EXPECT_EQ(mailtest::Read(bench_, "Tolvane\\MAIL\\ZEPHML.USR"), "U;alice;Alice Archer\r\n");
    // A hostile name is refused before anything is made.
    bench_.boxes().clear();
    create(L"..\\..\\x", L"", IDNO);
    EXPECT_NE(bench_.BoxTexts().find("Benutzername"), std::string::npos) << bench_.BoxTexts();
    EXPECT_FALSE(testsupport::file_exists(bench_.path("x")));
    bench_.Hide(config_);
}

}  // namespace
