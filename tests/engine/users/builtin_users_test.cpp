/*
 * Sets up mailboxes, a user list and password files in a test directory and checks how the engine
 * turns them into user records. Most tests write files or change settings, apply or load them, and
 * then scan or look up users; the password and adding tests also read the files back. Users come
 * from ZEPHML.USR when it exists and otherwise from the mailbox directories. Lookups are answered
 * from a cache, which the last but one test reloads while other threads are scanning it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/scan/find_files.h"
#include "tests/engine/addresses/address_fixture.h"

using namespace addresstest;
using testsupport::read_file;
using testsupport::write_file;

namespace {

class Users : public MailSystem {
protected:
    // Walks a whole scan: begin delivers the first user, next each later one, and zero ends the
    // loop. The end call follows even when begin found nobody, so begin has to set the scan
    // pointer in that case too.
    std::vector<builtin_user> all_users() {
        std::vector<builtin_user> users;
        builtin_user_scan* scan;
        builtin_user user;
        for (int more = begin_builtin_user_scan(&user, &scan); more; more = next_builtin_user(&user, scan))
            users.push_back(user);
        end_builtin_user_scan(scan);
        return users;
    }
    void write_passwd(const std::string& user, const std::string& text) {
        write_file(dir.file("MAIL\\" + user + "\\PASSWD.ZF"), text);
    }
};

TEST_F(Users, TheUserListNamesTheUsersWhoseMailboxExists) {
    add_user("jane", "A;jane;Jane Q. Public");
    add_user("bob", "U;bob");
    add_user("lurker");  // a directory alone does not make a user while the list exists
    // The new lines go after those add_user wrote, so jane and bob stay first. "ghost" has no
    // mailbox and the line with a small "u" does not count, which leaves three users.
    write_file(dir.file("MAIL\\ZEPHML.USR"), read_file(dir.file("MAIL\\ZEPHML.USR")) +
                                                 "U;ghost;No Mailbox\n"
                                                 "# comment\n"
                                                 "u;lower;not a user line\n"
                                                 "U;;Full Only  ;\n");
    // The directory has no trailing blanks although the list line does, so the name must be
    // trimmed before its mailbox is looked for.
    CreateDirectoryA(dir.file("MAIL\\Full Only").c_str(), nullptr);
    // The two password keys differ in case and in the blanks after the colon, yet both set the
    // same field.
    write_passwd("jane", "# Tolvane/32 User Information File\nPOP3_access: first\npop3_ACCESS:   secret\n"
                         "APOP_secret: apop\n");
    std::vector<builtin_user> users = all_users();
    ASSERT_EQ(users.size(), 3u);
    EXPECT_STREQ(users[0].name, "jane");
    EXPECT_EQ(users[0].flags, BUILTIN_ADMINISTRATOR);
    EXPECT_STREQ(users[0].full_name, "Jane Q. Public");
    EXPECT_STREQ(users[0].password, "secret");  // a later line overrides
    EXPECT_STREQ(users[0].apop_secret, "apop");
    EXPECT_EQ(std::string(users[0].mailbox), dir.file("MAIL\\jane"));
    EXPECT_STREQ(users[1].name, "bob");
    EXPECT_EQ(users[1].flags, 0u);
    EXPECT_STREQ(users[1].password, "");  // no PASSWD.ZF
    EXPECT_STREQ(users[2].name, "Full Only");  // empty fields collapse
}

// Without a list there is nothing to mark an administrator, so the flags stay 0. The directory
// with a leading dot is passed over, which leaves two users of three.
TEST_F(Users, WithoutTheUserListEveryMailboxIsAnOrdinaryUser) {
    add_user("anna");
    add_user("carl");
    add_user(".hidden");
    write_passwd("carl", "# Tolvane/32 User Information File\nGENERAL: pw\n");
    std::vector<builtin_user> users = all_users();
    ASSERT_EQ(users.size(), 2u);
    for (const builtin_user& u : users) EXPECT_EQ(u.flags, 0u) << u.name;
    builtin_user carl;
    // The name is found whatever its case, and here the password comes from a GENERAL line.
    ASSERT_EQ(find_builtin_user("CARL", &carl), 1);
    EXPECT_STREQ(carl.password, "pw");
}

TEST_F(Users, ATemplateWithoutUserPartHasNoUsers) {
    add_user("anna");
    for (const char* templ : {"MAIL", "~NMAIL"}) {
        settings.newmail_path = dir.file(templ);
        // The second template is used without the test directory in front, so that ~N is its very
        // first part and no folder precedes it.
        if (templ[0] == '~') settings.newmail_path = templ;
        apply();
        char root[MAX_PATH];
        EXPECT_EQ(mailbox_root(root, sizeof root), 0) << templ;
        EXPECT_TRUE(all_users().empty()) << templ;
    }
}

// An 8.3 folder name holds a "~", written "~~" in the template: the user
// list and the mailboxes lie in the folder itself.
TEST_F(Users, ADoubledTildeInTheTemplateIsOneTildeOfTheFolder) {
    // The folder on disk has a single tilde; only the template below doubles it. Taking the
    // template text literally would look for a folder that does not exist.
    const std::string folder = dir.file("VANTOR~1");
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\MAIL").c_str(), nullptr);
    CreateDirectoryA((folder + "\\MAIL\\kim").c_str(), nullptr);
    write_file(folder + "\\MAIL\\ZEPHML.USR", "U;kim;Kim\n");
    settings.newmail_path = dir.file("VANTOR~~1\\MAIL\\~N");
    apply();
    char root[MAX_PATH];
    ASSERT_EQ(mailbox_root(root, sizeof root), 1);
    // The root is the expanded text in front of the ~N, without the backslash that joins them.
    EXPECT_EQ(std::string(root), folder + "\\MAIL");
    std::vector<builtin_user> users = all_users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(std::string(users[0].mailbox), folder + "\\MAIL\\kim");
}

// The full name's part from the comma on is left out of the address forms. One bit allows whole
// words and another initials, as in J.Q.Public; the underscore bit is needed for "_" as separator.
// The subaddress bit alone allows no full name.
TEST_F(Users, FullNameFormsFollowTheAutoaddressBits) {
    add_user("jane", "U;jane;Jane Q. Public, Sales");
    struct row {
        uint32_t bits;
        const char* name;
        int found;
    } rows[] = {
        {0, "Jane.Q.Public", 0},
        {AUTOADDRESS_DOTTED, "jane.q.public", 1},
        {AUTOADDRESS_DOTTED, "J.Q.Public", 0},
        {AUTOADDRESS_INITIALS, "J.Q.Public", 1},
        {AUTOADDRESS_INITIALS, "J_Q_Public", 0},
        {AUTOADDRESS_INITIALS | AUTOADDRESS_UNDERSCORE, "J_Q_Public", 1},
        {AUTOADDRESS_DOTTED | AUTOADDRESS_UNDERSCORE, "Jane_Q_Public", 1},
        {AUTOADDRESS_SUBADDRESS, "Jane.Q.Public", 0},
    };
    for (const row& r : rows) {
        settings.autoaddress = r.bits;
        // The bits only count for the lookup once the settings are applied, so this has to happen
        // in each round.
        apply();
        builtin_user user;
        EXPECT_EQ(find_builtin_user(r.name, &user), r.found) << r.name << " bits " << r.bits;
    }
}

TEST_F(Users, PasswordsAreCheckedAndChanged) {
    add_user("jane", "U;jane;Jane");
    add_user("empty", "U;empty;Nobody");
    write_passwd("jane", "# Tolvane/32 User Information File\nPOP3_access: Secret\nAPOP_secret: old\n");
    write_passwd("empty", "# Tolvane/32 User Information File\nPOP3_access: \n");
    load_builtin_users();
    // The buffer works both ways: with kind 1 it holds the password to be checked, with kind 2 it
    // receives the stored secret.
    char text[80] = "Secret";
    EXPECT_EQ(check_builtin_password("jane", text, 1), 1);
    std::strcpy(text, "secret");
    EXPECT_EQ(check_builtin_password("jane", text, 1), 0);  // case counts
    text[0] = '\0';
    // Both the stored and the given password are empty here, so a plain comparison would have said
    // yes.
    EXPECT_EQ(check_builtin_password("empty", text, 1), 0);  // an empty password never verifies
    EXPECT_EQ(check_builtin_password("nobody", text, 1), 0);

    // Kind 2 replaces the APOP line and must keep the POP3 line of the same file.
    EXPECT_EQ(set_builtin_password("jane", 2, "newapop"), 1);
    std::string passwd = read_file(dir.file("MAIL\\jane\\PASSWD.ZF"));
    EXPECT_NE(passwd.find("POP3_access: Secret"), std::string::npos);
    EXPECT_EQ(passwd.find("APOP_secret: old"), std::string::npos);
    // A second search from just behind the first hit proves that the line was replaced and not
    // added again.
    size_t first = passwd.find("APOP_secret:");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(passwd.find("APOP_secret:", first + 1), std::string::npos);
    // The text is still empty from above, so "newapop" can only have been filled in by this call.
    EXPECT_EQ(check_builtin_password("jane", text, 2), 1);  // the cache has the new secret
    EXPECT_STREQ(text, "newapop");
    // Kinds other than the known ones are refused; 3 is the example.
    EXPECT_EQ(set_builtin_password("jane", 3, "x"), 0);
}

TEST_F(Users, AddingAUserAppendsOneLine) {
    add_user("jane", "U;jane;Jane");
    load_builtin_users();
    // Kind 2 writes an "A" line, and a null full name becomes "Mail user".
    EXPECT_EQ(add_builtin_user_entry("newbie", 2, nullptr), 1);
    // The duplicate check ignores case, and the refused call leaves no line in the file.
    EXPECT_EQ(add_builtin_user_entry("JANE", 1, "Again"), 0);
    EXPECT_EQ(read_file(dir.file("MAIL\\ZEPHML.USR")), "U;jane;Jane\nA;newbie;Mail user\r\n");
    builtin_user user;
    EXPECT_EQ(find_builtin_user("newbie", &user), 1);  // from the cache, before its mailbox exists
    EXPECT_EQ(user.flags, BUILTIN_ADMINISTRATOR);
}

TEST_F(Users, ReloadingWhileOtherThreadsReadKeepsTheirSnapshots) {
    for (int i = 0; i < 20; i++) add_user("user" + std::to_string(i), "U;user" + std::to_string(i) + ";Some One");
    load_builtin_users();
    std::atomic<bool> stop{false};
    // The readers only count bad scans; the result is judged on the main thread after they have
    // ended.
    std::atomic<int> short_scans{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++) {
        readers.emplace_back([&] {
            while (!stop) {
                // A scan that met a half-built list would return some number other than 20, so
                // each scan must keep the list it began with through a reload.
                if (all_users().size() != 20u) short_scans++;
            }
        });
    }
    for (int i = 0; i < 50; i++) reload_builtin_users();
    stop = true;
    // The threads use local variables by reference, so they must be joined before the test
    // returns.
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(short_scans, 0);
}

TEST_F(Users, WelcomeMessagesAreCopiedAsNewMail) {
    // The welcome file is looked for in the base directory, so this must point to the test
    // directory before the copy.
    set_base_directory(dir.path().c_str());
    write_file(dir.file("HELLO.DMI"), "Subject: Welcome\r\n\r\nHi\r\n");
    add_user("jane");
    EXPECT_EQ(copy_welcome_messages(dir.file("MAIL\\jane").c_str()), 1);
    find_record found{};
    // The search returns 0 when it finds something. The copy's name is not fixed, only its pattern
    // D*.CNM.
    ASSERT_EQ(find_first_file(dir.file("MAIL\\jane\\D*.CNM").c_str(), &found, 0), 0);
    EXPECT_EQ(read_file(dir.file("MAIL\\jane\\") + found.name), "Subject: Welcome\r\n\r\nHi\r\n");
    find_close(&found);
}

}  // namespace
