// Systemwide folders: the shared location in every mailbox that lists them,
// none without a configured shared directory, the name file, and messages
// appended and read back through the exported entries.
#include <gtest/gtest.h>

#include <string>

#include "mailcore/store/formats/systemwide/systemwide_module.h"
#include "tests/store/folders/folder_fixture.h"

using testsupport::read_file;
using testsupport::write_file;

namespace foldertest {
namespace {

using Systemwide = Folders;

// Returns the index of the location named kSystemwide, or 0 when there is none. The search starts
// at 1, so 0 can never be a match and is free to mean "not found". Slots may be null, hence the
// check before the name is read.
int shared_location(mailbox_record* mailbox) {
    for (int index = 1; index < MAILBOX_LOCATIONS; ++index)
        if (mailbox->locations[index] && std::string(mailbox->locations[index]->name) == kSystemwide) return index;
    return 0;
}

TEST_F(Systemwide, EveryMailboxGetsTheSharedFolders) {
    std::string shared = share_folders();
    ASSERT_TRUE(CreateDirectoryA((shared + "\\ABCD1234.MAI").c_str(), nullptr));
    // The name file is padded with blanks to 50 bytes, 5 for "Staff" and 45 blanks. The folder's
    // name is expected back one blank shorter, 5 + 44 = 49.
    ASSERT_TRUE(write_file(shared + "\\ABCD1234.MAI\\ZFFOLDER.ID", "Staff" + std::string(45, ' ')));
    ASSERT_TRUE(write_file(shared + "\\ABCD1234.MAI\\00000001.CNR", crlf_message("notice", "for all\r\n")));
    mailbox_record* ann = open_mailbox("ann", nullptr, 0);
    mailbox_record* bob = open_mailbox("bob", nullptr, 0);
    ASSERT_TRUE(ann && bob);
    // Both mailboxes stay open together and look at the same directory, so the second pass also
    // shows that the first one left the folder and its message intact.
    for (mailbox_record* mailbox : {ann, bob}) {
        int index = shared_location(mailbox);
        ASSERT_GT(index, 0) << mailbox->user;
        folder_record* staff = find_folder_by_id(mailbox, "ABCD1234.MAI", nullptr, 0);
        ASSERT_NE(staff, nullptr) << mailbox->user;
        // The name file's line, blanks and all, 49 characters.
        EXPECT_EQ(text(staff->name, sizeof staff->name), "Staff" + std::string(44, ' '));
        EXPECT_EQ(staff->location, index);
        EXPECT_TRUE(staff->flags & FOLDER_SHARED_UNSAVED);
        ASSERT_EQ(folder_open(staff, nullptr, 0), 1);
        ASSERT_EQ(staff->messages, 1);
        EXPECT_STREQ(listed(staff)[0]->subject, "notice");
        EXPECT_EQ(message_bytes(listed(staff)[0]), crlf_message("notice", "for all\r\n"));
        // Rename and delete must both be refused with 0. Bob's pass and the append after the loop
        // still need the directory, its name and its one message.
        EXPECT_EQ(folder_rename(staff, "Other"), 0);
        folder_close(staff);
        EXPECT_EQ(folder_delete(staff), 0);
    }
    // A message appended is a .CNR file that opens again through its summary.
    folder_record* staff = find_folder_by_id(ann, "ABCD1234.MAI", nullptr, 0);
    std::string path = dir.file("in.txt");
    ASSERT_TRUE(write_file(path, crlf_message("added", "text\r\n")));
    message_summary added{};
    ASSERT_EQ(folder_import_message_file(staff, path.c_str(), &added, 0, 0), 1);
    ASSERT_EQ(folder_open(staff, nullptr, 0), 1);
    // The hand-written notice plus the message just imported.
    ASSERT_EQ(staff->messages, 2);
    for (message_summary* summary : listed(staff)) {
        // The id is also the file's name in the shared directory, so the bytes on disk can be
        // compared with those read through the summary.
        std::string id = text(summary->id, sizeof summary->id);
        EXPECT_EQ(id.substr(id.size() - 4), ".CNR");
        EXPECT_EQ(read_file(shared + "\\ABCD1234.MAI\\" + id), message_bytes(summary));
    }
    folder_close(staff);
    // A new shared folder: a random .MAI directory with its name file.
    folder_record* made = folder_create_ex(bob, kSystemwide, "Board", 0, shared_location(bob));
    ASSERT_NE(made, nullptr);
    WIN32_FIND_DATAA found;
    // The new directory's name is not known here, so each .MAI directory is searched for the
    // padded name, 5 + 45 = 50 bytes. ABCD1234.MAI holds "Staff" and does not count, which leaves
    // exactly one match.
    int name_files = 0;
    HANDLE scan = FindFirstFileA((shared + "\\*.MAI").c_str(), &found);
    ASSERT_NE(scan, INVALID_HANDLE_VALUE);
    // FindFirstFileA has already filled in the first entry, so the body runs before FindNextFileA
    // is called.
    do {
        std::string name = read_file(shared + "\\" + found.cFileName + "\\ZFFOLDER.ID");
        if (name == "Board" + std::string(45, ' ')) ++name_files;
    } while (FindNextFileA(scan, &found));
    FindClose(scan);
    EXPECT_EQ(name_files, 1);
    close_mailbox(ann, 0);
    close_mailbox(bob, 0);
}

// Unlike the test above, this one never calls share_folders, so the mailbox opens with no shared
// location.
TEST_F(Systemwide, NoSharedDirectoryMeansNoSystemwideFolders) {
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    EXPECT_EQ(shared_location(mailbox), 0);
    for (list_node* node = mailbox->folders.first; node; node = node->next)
        EXPECT_NE(static_cast<folder_record*>(dlist_element(&mailbox->folders, node))->module_slot,
                  FORMAT_SLOT_SYSTEMWIDE);
    EXPECT_EQ(folder_create(mailbox, kSystemwide, "Nowhere"), nullptr);
    // The formats after it still serve the mailbox.
    EXPECT_NE(folder_create(mailbox, kUnix, "Unix"), nullptr);
    // Closing and reopening shows that the Unix folder was stored, since a folder held only in the
    // first record would not be found again.
    close_mailbox(mailbox, 0);
    mailbox = open_mailbox("ann", nullptr, 0);
    EXPECT_NE(find_folder_by_name(mailbox, "Unix"), nullptr);
    close_mailbox(mailbox, 0);
}

}  // namespace
}  // namespace foldertest
