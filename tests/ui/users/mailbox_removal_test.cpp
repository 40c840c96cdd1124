// A user's deletion removes the files of that user's mailbox folder and the
// folder, and nothing outside the mailbox root, whatever the stored path says.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "mailcore/ui/users/mailbox_removal.h"
#include "tests/support/test_support.h"

namespace {

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct mail_root {
    testsupport::ScratchDir top{"users"};
    std::string root = top.file("MAIL");
    mail_root() {
        CreateDirectoryA(root.c_str(), nullptr);
        for (const char* user : {"carol", "dave"}) {
            CreateDirectoryA((root + "\\" + user).c_str(), nullptr);
            testsupport::write_file(root + "\\" + user + "\\A.CNM", "mail");
        }
        // A sibling whose name starts with the root's.
        CreateDirectoryA(top.file("MAIL2").c_str(), nullptr);
        testsupport::write_file(top.file("MAIL2\\B.CNM"), "other");
        testsupport::write_file(top.file("outside.txt"), "outside");
    }
};

TEST(MailboxRemoval, RemovesTheUsersFilesAndFolderOnly) {
    mail_root m;
    testsupport::write_file(m.root + "\\carol\\INBOX.ZFM", "folder");
    SetFileAttributesA((m.root + "\\carol\\INBOX.ZFM").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(remove_user_mailbox((m.root + "\\carol").c_str(), m.root.c_str()), 1);
    EXPECT_FALSE(exists(m.root + "\\carol"));
    EXPECT_TRUE(exists(m.root + "\\dave\\A.CNM"));
}

TEST(MailboxRemoval, NeverLeavesTheMailboxRoot) {
    mail_root m;
    const std::string refused[] = {
        m.root,                       // the root itself
        m.root + "\\",                // the root with a trailing backslash
        m.root + "\\carol\\..",       // back up to the root
        m.root + "\\..\\MAIL2",       // a sibling by ".."
        m.top.file("MAIL2"),          // a sibling whose name starts like the root
        m.top.path(),                 // above the root
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(remove_user_mailbox(path.c_str(), m.root.c_str()), 0);
    }
    EXPECT_TRUE(exists(m.root + "\\carol\\A.CNM"));
    EXPECT_TRUE(exists(m.root + "\\dave\\A.CNM"));
    EXPECT_TRUE(exists(m.top.file("MAIL2\\B.CNM")));
    EXPECT_TRUE(exists(m.top.file("outside.txt")));
}

TEST(MailboxRemoval, LeavesSubfoldersAndKeepsTheFolderThatHoldsThem) {
    mail_root m;
    CreateDirectoryA((m.root + "\\carol\\archive").c_str(), nullptr);
    testsupport::write_file(m.root + "\\carol\\archive\\OLD.CNM", "old");
    EXPECT_EQ(remove_user_mailbox((m.root + "\\carol").c_str(), m.root.c_str()), 0);
    EXPECT_FALSE(exists(m.root + "\\carol\\A.CNM"));
    EXPECT_TRUE(exists(m.root + "\\carol\\archive\\OLD.CNM"));
}

}  // namespace
