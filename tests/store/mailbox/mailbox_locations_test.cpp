// Added folder locations: their ids, their new-mail folder, the limit of
// nine, removal, and the module instance each folder is served by.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "mailcore/store/formats/format_table.h"
#include "tests/store/mailbox/mailbox_fixture.h"

namespace {

using Locations = mailboxtest::Mailboxes;

// Walks the mailbox's folder list and returns the first folder of that location, or null. A
// location can exist without a folder, so null here does not mean that the location is missing.
folder_record* folder_at(mailbox_record* mailbox, int location) {
    for (list_node* node = mailbox->folders.first; node; node = node->next) {
        auto* folder = static_cast<folder_record*>(dlist_element(&mailbox->folders, node));
        if (folder->location == location) return folder;
    }
    return nullptr;
}

// Follows one added location through its whole life: adding, its folder and id, the saved state,
// removal, and adding it again.
TEST_F(Locations, AddedLocationShowsItsNewMailAsAFolder) {
    std::string shared = dir.file("SHARED");
    CreateDirectoryA(shared.c_str(), nullptr);
    // The name climbs out of the mailbox: MAIL\ann\..\..\SHARED is the SHARED directory beside
    // MAIL, so the fixture's helper can fill it too.
    ASSERT_TRUE(put_message("ann", "..\\..\\SHARED\\C0000001.CNM", "x@far.example", "shared one"));
    ASSERT_TRUE(put_message("ann", "..\\..\\SHARED\\C0000002.CNM", "y@far.example", "shared two"));
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    EXPECT_EQ(folder_at(mailbox, 1), nullptr);

    // The result is the new location's index. The home location has index 0, so the first one
    // added gets 1, and 0 is free to mean failure.
    int index = mailbox_add_location(mailbox, shared.c_str(), "Shared", 0);
    ASSERT_EQ(index, 1);
    folder_record* folder = folder_at(mailbox, 1);
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder->name, "New mail folder");
    EXPECT_EQ(folder->messages, 2);
    char id[40];
    ASSERT_EQ(mailbox_get_location_id(mailbox, 1, id), 1);
    EXPECT_EQ(std::string(folder->id), std::string(id) + ":NEW");
    EXPECT_EQ(find_location_by_id(mailbox, id), 1);

    // The folder is served by the instance of its own location.
    void* instance = nullptr;
    ASSERT_NE(get_folder_format_module(folder, &instance), nullptr);
    EXPECT_EQ(instance, mailbox_location(mailbox, 1)->instances[FORMAT_SLOT_NEW_MAIL]);
    char directory[MAX_PATH] = "";
    // For a folder of an added location the two directories differ: its own location's directory,
    // and the home directory of the mailbox that shows it.
    EXPECT_EQ(folder_get_property(folder, FMCTL_LOCATION_DIRECTORY, sizeof directory, directory), 1);
    EXPECT_EQ(std::string(directory), shared);
    EXPECT_EQ(folder_get_property(folder, FMCTL_MAILBOX_DIRECTORY, sizeof directory, directory), 1);
    EXPECT_EQ(std::string(directory), box("ann"));
    // Filled beforehand, so the empty string checked below proves that the call wrote to the
    // buffer.
    char name[8] = "x";
    EXPECT_EQ(folder_get_property(mailbox->new_mail, FMCTL_FOLDER_FILE_NAME, sizeof name, name), 1);
    EXPECT_STREQ(name, "");

    // The id is kept under the directory's key, and comes back.
    // Kept quoted, a backslash before every backslash.
    std::string quoted;
    // An id holding a\b is looked for as a\\b in the state file.
    for (char c : std::string(id)) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::string state = testsupport::read_file(in_box("ann", "STATE.ZFJ"));
    EXPECT_NE(state.find(shared + "=0,0,0,0,\"" + quoted + "\""), std::string::npos) << state;
    // Removal takes away the folder together with the location, and a second removal finds nothing
    // and returns 0. Adding the directory again reuses index 1 and brings back the old id, since
    // that was stored by directory.
    EXPECT_EQ(mailbox_remove_location(mailbox, 1), 1);
    EXPECT_EQ(folder_at(mailbox, 1), nullptr);
    EXPECT_EQ(mailbox_location(mailbox, 1), nullptr);
    EXPECT_EQ(mailbox_remove_location(mailbox, 1), 0);
    EXPECT_EQ(mailbox_add_location(mailbox, shared.c_str(), "Shared", 0), 1);
    char again[40];
    mailbox_get_location_id(mailbox, 1, again);
    EXPECT_STREQ(again, id);
    close_mailbox(mailbox, 0);
}

TEST_F(Locations, NineAtMostAndFlagsThatLimitTheWork) {
    std::string shared = dir.file("SHARED");
    CreateDirectoryA(shared.c_str(), nullptr);
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    // The same directory can be added repeatedly, and each call gets the next index. A record-only
    // location gets no new-mail instance.
    EXPECT_EQ(mailbox_add_location(mailbox, shared.c_str(), nullptr, ADD_LOCATION_RECORD_ONLY), 1);
    EXPECT_EQ(mailbox_location(mailbox, 1)->instances[FORMAT_SLOT_NEW_MAIL], nullptr);
    // Here the module instance is attached, but no folder is put into the mailbox's list.
    EXPECT_EQ(mailbox_add_location(mailbox, shared.c_str(), nullptr, ADD_LOCATION_NO_FOLDERS), 2);
    EXPECT_NE(mailbox_location(mailbox, 2)->instances[FORMAT_SLOT_NEW_MAIL], nullptr);
    EXPECT_EQ(folder_at(mailbox, 2), nullptr);
    // The additional bit 0x40 must not reach the stored flags, which hold nothing but the one
    // known flag.
    EXPECT_EQ(mailbox_add_location(mailbox, shared.c_str(), nullptr, ADD_LOCATION_ID_NOT_KEPT | 0x40), 3);
    EXPECT_EQ(mailbox_location(mailbox, 3)->flags, static_cast<uint32_t>(LOCATION_ID_NOT_KEPT));
    // Indexes 1 to 3 are taken, so these six calls fill 4 to 9, and the call after them is refused
    // with 0.
    for (int index = 4; index <= 9; ++index)
        EXPECT_EQ(mailbox_add_location(mailbox, shared.c_str(), nullptr, ADD_LOCATION_NO_FOLDERS), index);
    EXPECT_EQ(mailbox_add_location(mailbox, shared.c_str(), nullptr, 0), 0);
    // A location sharing another's instance releases it only once.
    EXPECT_EQ(location_share_instance(mailbox, FORMAT_SLOT_NEW_MAIL, 4, 2), 1);
    EXPECT_EQ(set_location_control_module(mailbox, 4, FORMAT_SLOT_NEW_MAIL), 0);
    // Location 2 still uses the shared instance after 4 is gone, and closing the mailbox then
    // deals with 2 as well.
    EXPECT_EQ(mailbox_remove_location(mailbox, 4), 1);
    close_mailbox(mailbox, 0);
}

}  // namespace
