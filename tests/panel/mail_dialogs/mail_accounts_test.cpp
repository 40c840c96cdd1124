// Mail accounts through the configuration dialog and its two account
// dialogs: the files the core and its modules read, the row, the names the
// core refuses, duplicates, editing rights and deleting.
#include <windows.h>

#include <gtest/gtest.h>

#include "panel/dialogs/mail/mail_account_files.h"
#include "panel/dialogs/mail/mailserver_accedit.h"
#include "panel/dialogs/mail/mailserver_config.h"
#include "panel/dialogs/mail/mailserver_newacc.h"
#include "tests/panel/mail_dialogs/mail_fixture.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;
using mailtest::Read;

namespace {

class MailAccounts : public ::testing::Test {
protected:
    void SetUp() override { mailtest::PrepareMailFolder(bench_); }

    // Fills the new-account dialog and presses its button.
    void create(const std::wstring& user, const std::wstring& password, const std::wstring& full_name,
                bool smtp = true, bool pop3 = true) {
        TTolvaneMailServerNewAcc dialog(app(), bench_.main(), config_);
        bench_.Show(dialog);
        bench_.Type(dialog.username, user);
        bench_.Type(dialog.passwort, password);
        bench_.Type(dialog.name, full_name);
        if (dialog.smtp.checked() != smtp) bench_.Click(dialog.smtp);
        if (dialog.pop3.checked() != pop3) bench_.Click(dialog.pop3);
        bench_.Click(dialog.Button1);
        bench_.Hide(dialog);
    }
    // Opens the edit dialog on the row as the configuration dialog does,
    // lets change act on it, and saves.
    void edit(const std::wstring& user, const std::function<void(TTolvaneMailServerAccEdit&)>& change) {
        bench_.Show(config_);
        config_.show_tab_sheet(config_.TabSheet5);
        ASSERT_TRUE(bench_.ChooseRow(config_.ListView1, user));
        bench_.WhileModal([&] { bench_.Click(config_.Button3); },
                          [&](formkit::Form& form) {
                              auto& dialog = dynamic_cast<TTolvaneMailServerAccEdit&>(form);
                              change(dialog);
                              bench_.Click(dialog.Button1);
                          });
        bench_.Hide(config_);
    }
    void remove(const std::wstring& user) {
        bench_.Show(config_);
        config_.show_tab_sheet(config_.TabSheet5);
        ASSERT_TRUE(bench_.ChooseRow(config_.ListView1, user));
        bench_.AnswerBoxes({IDYES});
        bench_.Click(config_.Button4);
        bench_.Hide(config_);
    }
    std::string mail(const std::string& relative) { return Read(bench_, "Tolvane\\MAIL\\" + relative); }

    bench::DialogBench bench_;
    TTolvaneMailServerConfig config_{app(), bench_.main()};
};

TEST_F(MailAccounts, NewAccountWritesTheFilesTheCoreAndModulesRead) {
    TTolvaneMailServerNewAcc dialog(app(), bench_.main(), config_);
    bench_.Show(dialog);
    bench_.Type(dialog.username, L"alice");
    bench_.Type(dialog.passwort, L"s3cret pw");
    bench_.Type(dialog.name, L"Alice Archer");
    bench_.Screenshot(dialog, "tolvane_mailserver_newacc");
    bench_.Click(dialog.Button1);
    bench_.Hide(dialog);
    create(L"bob", L"bobpw", L"", /*smtp=*/false, /*pop3=*/false);

    EXPECT_NE(bench_.BoxTexts().find("Account angelegt."), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(mail("alice\\PASSWD.ZF"), "# Tolvane/32 User Information File\r\nPOP3_access: s3cret pw\r\nAPOP_secret: \r\n");
    EXPECT_EQ(mail("ZEPHML.USR"), "U;alice;Alice Archer\r\nU;bob;\r\n");
    EXPECT_EQ(Read(bench_, "Tolvane\\smtp"), "alice s3cret pw\r\n");
    // Without the POP3/IMAP right: a mailbox but no password file.
    EXPECT_TRUE(mailtest::IsFolder(bench_.path("Tolvane\\MAIL\\bob")));
    EXPECT_EQ(mail("bob\\PASSWD.ZF"), "<missing>");
    EXPECT_EQ(mailtest::AccountRows(bench_.main()), "alice|Alice Archer|1|1\nbob||0|0\n");
    const std::string stored = mailtest::StoredPassword(bench_.main(), L"alice");
    EXPECT_EQ(stored.find("s3cret"), std::string::npos) << "stored in the clear: " << stored;
    EXPECT_EQ(bench_.main().DecryptString(stored), "s3cret pw");
    ASSERT_EQ(config_.ListView1.row_count(), 2);
    EXPECT_EQ(config_.ListView1.cell(0, 1), L"Alice Archer");
}

TEST_F(MailAccounts, NamesTheCoreRefusesAndDuplicatesCreateNothing) {
    create(L"alice", L"pw", L"Alice");
    const std::string users = mail("ZEPHML.USR"), smtp = Read(bench_, "Tolvane\\smtp");
    bench_.boxes().clear();
    struct Case {
        const wchar_t* user;
        const wchar_t* password;
        const wchar_t* full_name;
        const char* said;
    } cases[] = {
        {L"..\\..\\x", L"pw", L"", "Benutzername"},   {L"..", L"pw", L"", "Benutzername"},
        {L"a/b", L"pw", L"", "Benutzername"},         {L"two words", L"pw", L"", "Benutzername"},
        {L"semi;colon", L"pw", L"", "Benutzername"},  {L"dot.ted", L"pw", L"", "Benutzername"},
        {L"ALICE", L"pw", L"", "existiert bereits"},  {L"carl", L"", L"", "vervollst"},
        {L"carl", L"pw", L"Carl; Admin", "\";\""},    {L"carl", L"p\nw", L"", "Passwort"},
        {L"carl", L"0123456789012345678901234567890123456789012345678", L"", "47 Zeichen"},
    };
    for (const Case& c : cases) {
        bench_.boxes().clear();
        create(c.user, c.password, c.full_name);
        EXPECT_NE(bench_.BoxTexts().find(c.said), std::string::npos) << formkit::narrow(c.user) << ": " << bench_.BoxTexts();
        EXPECT_EQ(bench_.BoxTexts().find("angelegt"), std::string::npos) << formkit::narrow(c.user);
    }
    EXPECT_EQ(mailtest::AccountRows(bench_.main()), "alice|Alice|1|1\n");
    EXPECT_EQ(mail("ZEPHML.USR"), users);
    EXPECT_EQ(Read(bench_, "Tolvane\\smtp"), smtp);
    EXPECT_FALSE(testsupport::file_exists(bench_.path("x")));
    EXPECT_FALSE(mailtest::IsFolder(bench_.path("Tolvane\\MAIL\\carl")));
}

TEST_F(MailAccounts, DeleteRemovesTheMailboxAndOnlyThatAccountsLines) {
    create(L"ann", L"pw1", L"Ann");
    create(L"anna", L"pw2", L"Anna");
    create(L"annabel", L"pw3", L"Annabel");
    testsupport::write_file(bench_.path("Tolvane\\MAIL\\ann\\00000001.CNM"), "mail");
    remove(L"anna");

    EXPECT_NE(bench_.BoxTexts().find("Benutzer gel\xc3\xb6scht."), std::string::npos) << bench_.BoxTexts();
    EXPECT_FALSE(mailtest::IsFolder(bench_.path("Tolvane\\MAIL\\anna")));
    EXPECT_TRUE(testsupport::file_exists(bench_.path("Tolvane\\MAIL\\ann\\00000001.CNM")));
    EXPECT_EQ(mail("ZEPHML.USR"), "U;ann;Ann\r\nU;annabel;Annabel\r\n");
    EXPECT_EQ(Read(bench_, "Tolvane\\smtp"), "ann pw1\r\nannabel pw3\r\n");
    EXPECT_EQ(mailtest::AccountRows(bench_.main()), "ann|Ann|1|1\nannabel|Annabel|1|1\n");

    // Without Yes nothing goes.
    bench_.Show(config_);
    config_.show_tab_sheet(config_.TabSheet5);
    ASSERT_TRUE(bench_.ChooseRow(config_.ListView1, L"ann"));
    bench_.AnswerBoxes({IDNO});
    bench_.Click(config_.Button4);
    bench_.Hide(config_);
    EXPECT_TRUE(mailtest::IsFolder(bench_.path("Tolvane\\MAIL\\ann")));
}

// A row whose name leads out of the MAIL folder (written by hand or by an
// older panel) loses its row when deleted, never a folder outside MAIL.
TEST_F(MailAccounts, DeletingARowWithAHostileNameDeletesNoFolderOutsideMail) {
    CreateDirectoryA(bench_.path("victim").c_str(), nullptr);
    testsupport::write_file(bench_.path("victim\\keep.txt"), "keep");
    CreateDirectoryA(bench_.path("Tolvane\\MAIL\\x.y").c_str(), nullptr);
    for (const wchar_t* name : {L"..\\..\\victim", L"x.y"}) {
        bench_.main().ZQuery1.set_sql(L"INSERT INTO mail_user (username,passwort,name,smtp,pop3) VALUES (:u,'','','1','1')");
        bench_.main().ZQuery1.bind("u", name);
        bench_.main().ZQuery1.exec_sql();
    }
    remove(L"..\\..\\victim");
    remove(L"x.y");
    EXPECT_TRUE(testsupport::file_exists(bench_.path("victim\\keep.txt")));
    EXPECT_TRUE(mailtest::IsFolder(bench_.path("Tolvane\\MAIL\\x.y")));
    EXPECT_EQ(mailtest::AccountRows(bench_.main()), "");
}

// Names the core's rules allow but the file system takes for something
// else (a device in every folder) have no mailbox: the panel never deletes
// or makes a folder for them. Only the check that the full path is the
// joined one itself refuses these.
TEST_F(MailAccounts, NamesTheFileSystemReadsAsAnotherObjectHaveNoMailbox) {
    const panel::MailAccountFiles files(bench_.wfolder() + L"Tolvane\\");
    for (const wchar_t* name : {L"CON", L"nul", L"COM1", L"lpt2", L"AUX"}) {
        SCOPED_TRACE(formkit::narrow(name));
        ASSERT_TRUE(panel::MailAccountFiles::UserNameAllowed(name)) << "the core allows it; only the path check refuses";
        EXPECT_FALSE(files.Mailbox(name).has_value());
        EXPECT_FALSE(files.CreateMailbox(name));
        EXPECT_FALSE(files.DeleteMailbox(name));
    }
    const std::optional<std::wstring> plain = files.Mailbox(L"erin");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->substr(plain->size() - 10), L"\\MAIL\\erin");
}

TEST_F(MailAccounts, EditingKeepsARemovedRightRemovedAndUpdatesTheRow) {
    create(L"carol", L"first", L"Carol");
    // Taking the POP3/IMAP right away empties the password file.
    edit(L"carol", [&](TTolvaneMailServerAccEdit& dialog) {
        EXPECT_EQ(dialog.passwort.text(), L"first");
        EXPECT_TRUE(dialog.pop3.checked());
        bench_.Click(dialog.pop3);
    });
    EXPECT_EQ(mail("carol\\PASSWD.ZF"), "");
    EXPECT_EQ(Read(bench_, "Tolvane\\smtp"), "carol first\r\n");
    // A new password and name later: the box opens unticked, the password
    // file stays empty, the SMTP line and the row follow.
    edit(L"carol", [&](TTolvaneMailServerAccEdit& dialog) {
        EXPECT_FALSE(dialog.pop3.checked());
        EXPECT_TRUE(dialog.smtp.checked());
        EXPECT_EQ(dialog.passwort.text(), L"first");
        bench_.Type(dialog.passwort, L"second");
        bench_.Type(dialog.name, L"Carol Cole");
        bench_.Screenshot(dialog, "tolvane_mailserver_accedit");
    });
    EXPECT_NE(bench_.BoxTexts().find("Benutzer ge\xc3\xa4ndert."), std::string::npos) << bench_.BoxTexts();
    EXPECT_EQ(mail("carol\\PASSWD.ZF"), "");
    EXPECT_EQ(Read(bench_, "Tolvane\\smtp"), "carol second\r\n");
    EXPECT_EQ(mail("ZEPHML.USR"), "U;carol;Carol Cole\r\n");
    EXPECT_EQ(mailtest::AccountRows(bench_.main()), "carol|Carol Cole|1|0\n");
    EXPECT_EQ(bench_.main().DecryptString(mailtest::StoredPassword(bench_.main(), L"carol")), "second");
    EXPECT_EQ(config_.ListView1.cell(0, 1), L"Carol Cole");
    // Taking the SMTP right away and giving POP3/IMAP back.
    edit(L"carol", [&](TTolvaneMailServerAccEdit& dialog) {
        bench_.Click(dialog.smtp);
        bench_.Click(dialog.pop3);
    });
    EXPECT_EQ(Read(bench_, "Tolvane\\smtp"), "");
    EXPECT_EQ(mail("carol\\PASSWD.ZF"), "# Tolvane/32 User Information File\r\nPOP3_access: second\r\nAPOP_secret: \r\n");
}

// A change to the user files reaches a running core only through a restart:
// with the server stopped nothing is asked.
TEST_F(MailAccounts, NoRestartQuestionWhileTheServerIsStopped) {
    create(L"dave", L"pw", L"Dave");
    EXPECT_EQ(bench_.BoxTexts().find("neu gestartet"), std::string::npos) << bench_.BoxTexts();
    EXPECT_FALSE(bench_.main().TolvaneRestartTimer.enabled());
}

}  // namespace
