// The folder hierarchy: HIERARCH.ZF loaded, viewed and saved back; a damaged
// file reported and completed from the folders found; the legacy tray
// files; creating, deleting, renaming and moving entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/store/hierarchy/folder_hierarchy.h"
#include "tests/store/folders/folder_fixture.h"

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

namespace foldertest {
namespace {

using Hierarchy = Folders;

// The view of location 0 as "name/depth" texts.
std::vector<std::string> view(mailbox_record* mailbox) {
    std::vector<std::string> out;
    hierarchy_entry_info info{};
    // Positions count the rows of the flattened view, and a result that is not positive ends it.
    // The name and depth come from the entry itself, looked up again by the id that the row
    // returned.
    for (int position = 0; hierarchy_get_entry(mailbox, 0, position, &info) > 0; ++position) {
        hierarchy_entry* entry = find_hierarchy_entry(mailbox, info.id);
        out.push_back(std::string(hierarchy_entry_name(entry)) + "/" + std::to_string(entry->depth));
    }
    return out;
}

// The text is taken with the field's size as its limit, since an id may fill the array without a
// terminator.
std::string id_of(folder_record* folder) { return text(folder->id, sizeof folder->id); }

// Makes three version-2 folders and closes the mailbox; their ids.
std::vector<std::string> make_folders(const char* user) {
    std::vector<std::string> ids;
    mailbox_record* mailbox = open_mailbox(user, nullptr, 0);
    // The order fixes what the indexes mean to the callers: 0 is Work, 1 is archive and 2 is
    // Letters.
    for (const char* name : {"Work", "archive", "Letters"}) ids.push_back(id_of(folder_create(mailbox, nullptr, name)));
    close_mailbox(mailbox, 0);
    return ids;
}

TEST_F(Hierarchy, TheFileIsLoadedViewedSortedAndWrittenBack) {
    std::vector<std::string> ids = make_folders("ann");
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    char home[40];
    // The top entry must carry this mailbox's own location id, or the lines that name it as their
    // parent would hang from nothing.
    mailbox_get_location_id(mailbox, 0, home);
    close_mailbox(mailbox, 0);
    // A line holds the kind, a flag, the id, the parent's id and the name. Kind 2 is the mailbox,
    // 1 a tray and 0 a folder. The fifth line refers to a folder that does not exist, and the last
    // three have a kind or a name that cannot be taken over.
    std::string file = "2,1,\"" + std::string(home) + "\",\"\",\"My Mailbox\"\n" +
                       "1,1,\"T1\",\"" + home + "\",\"Projects\"\n" +
                       "0,0,\"" + ids[0] + "\",\"T1\",\"Work\"\n" +
                       "0,0,\"" + ids[1] + "\",\"" + home + "\",\"archive\"\n" +
                       "0,0,\"GONE:0001:FOL\",\"T1\",\"Old\"\n" +
                       "3,0,\"X1\",\"" + home + "\",\"kind three\"\n" +
                       "11,0,\"X2\",\"" + home + "\",\"two digits\"\n" +
                       "1,0,\"X3\",\"" + home + "\",\"" + std::string(160, 'l') + "\"\n";
    // Written while the mailbox is closed, because closing saves the hierarchy and would replace
    // this text.
    ASSERT_TRUE(write_file(in_box("ann", "HIERARCH.ZF"), file));

    mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    // Letters had no entry: it joins under My Mailbox; trays and folders
    // sort together ignoring case; the folder that is gone is not shown.
    EXPECT_EQ(view(mailbox), (std::vector<std::string>{"archive/1", "Letters/1", "Projects/1", "Work/2"}));
    hierarchy_entry_info info{};
    // Position -1 stands for the new mail folder, which is not among the numbered rows.
    EXPECT_EQ(hierarchy_get_entry(mailbox, 0, -1, &info), HIERARCHY_CODE_FOLDER);
    EXPECT_EQ(info.folder, mailbox->new_mail);
    // An unknown location and a missing mailbox give different negative results, so a caller can
    // tell them from the end of the view.
    EXPECT_EQ(hierarchy_get_entry(mailbox, 5, 0, &info), -1);
    EXPECT_EQ(hierarchy_get_entry(nullptr, 0, 0, &info), -2);
    EXPECT_EQ(hierarchy_find_entry(mailbox, "T1", &info), HIERARCHY_CODE_TRAY);
    EXPECT_STREQ(static_cast<const char*>(info.object), "Projects");
    EXPECT_EQ(hierarchy_find_entry(mailbox, "t1", &info), 0);  // ids match exactly
    // The id exists but belongs to a folder, and the tray lookup does not accept that.
    EXPECT_EQ(hierarchy_find_tray(mailbox, ids[0].c_str()), 0);
    close_mailbox(mailbox, 0);

    std::string saved = read_file(in_box("ann", "HIERARCH.ZF"));
    // The entry keeps its id and its place under T1 although the view hides it. Its old name is
    // replaced by an unquoted marker.
    EXPECT_NE(saved.find("0,0,\"GONE:0001:FOL\",\"T1\",Name_Unavailable\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("1,1,\"T1\",\"" + std::string(home) + "\",\"Projects\"\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find(",\"Letters\"\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("kind three"), std::string::npos);
    // Unreadable lines are reported and the file is kept aside first.
    EXPECT_TRUE(file_exists(in_box("ann", "HIERARCH.BAD")));
}

TEST_F(Hierarchy, ADamagedFileNeverLosesAFolder) {
    std::vector<std::string> ids = make_folders("ann");
    // The length 27 ends the text inside the last word, so the third line has neither a closing
    // quote nor a line end.
    ASSERT_TRUE(write_file(in_box("ann", "HIERARCH.ZF"), std::string("\x01\x02garbage\n9,9,9\n\"unterminated\n", 27)));
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    EXPECT_EQ(view(mailbox), (std::vector<std::string>{"archive/1", "Letters/1", "Work/1"}));
    close_mailbox(mailbox, 0);
    // The file kept aside must begin with the original nine bytes, control characters included.
    EXPECT_EQ(read_file(in_box("ann", "HIERARCH.BAD")).substr(0, 9), "\x01\x02garbage");
    std::string saved = read_file(in_box("ann", "HIERARCH.ZF"));
    // Folders that no readable line mentions must get entries of their own when the file is saved.
    for (const std::string& id : ids) EXPECT_NE(saved.find(id), std::string::npos) << saved;
}

TEST_F(Hierarchy, LegacyTrayFilesBecomeTrays) {
    std::vector<std::string> ids = make_folders("ann");
    // The version-2 master files of the folders, by their ids.
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    std::string work = text(find_folder_by_name(mailbox, "Work")->file_name, 20);
    std::string letters = text(find_folder_by_name(mailbox, "Letters")->file_name, 20);
    close_mailbox(mailbox, 0);
    // With the newer file gone, the tray files are what the hierarchy is built from.
    DeleteFileA(in_box("ann", "HIERARCH.ZF").c_str());
    // The first line is the tray's name and entries start at the third. This one lists a second
    // tray, a folder and also itself, so following the references must not go round for ever.
    ASSERT_TRUE(write_file(in_box("ann", "MAIN.ZFT"), "Main\r\nignored\r\n\r\nSUB.ZFT\r\n" + letters + "\r\nMAIN.ZFT\r\n"));
    ASSERT_TRUE(write_file(in_box("ann", "SUB.ZFT"), "Office\r\nignored\r\n" + work + "\r\n"));
    mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    // The main tray gives no row of its own: its contents stand at depth 1 and Office's folder at
    // depth 2. The folder archive is in neither file and still appears.
    EXPECT_EQ(view(mailbox), (std::vector<std::string>{"archive/1", "Letters/1", "Office/1", "Work/2"}));
    close_mailbox(mailbox, 0);
}

TEST_F(Hierarchy, EntriesAreCreatedDeletedRenamedAndMoved) {
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    hierarchy_entry_info tray{}, folder{};
    ASSERT_EQ(hierarchy_create_entry(mailbox, HIERARCHY_TRAY, "Beta tray", 0, nullptr, &tray), 1);
    // The id is copied because the same record is filled again when "Middle" is created.
    std::string tray_id = tray.id;
    ASSERT_EQ(hierarchy_create_entry(mailbox, HIERARCHY_FOLDER, "Inside", 0, tray_id.c_str(), &folder), 1);
    std::string folder_id = folder.id;
    // Creating a folder entry also creates the folder in the mailbox, not just a line in the
    // hierarchy.
    ASSERT_NE(find_folder_by_name(mailbox, "Inside"), nullptr);
    EXPECT_EQ(hierarchy_create_entry(mailbox, 7, "bad", 0, nullptr, nullptr), 0);
    EXPECT_EQ(view(mailbox), (std::vector<std::string>{"Beta tray/1", "Inside/2"}));

    EXPECT_EQ(hierarchy_delete_entry(mailbox, tray_id.c_str()), 0);  // not empty
    // Renaming sorts the entry anew among its siblings, and its contents move along: "Inside"
    // follows its tray to the front here and to the end after the next rename.
    EXPECT_EQ(hierarchy_rename_entry(mailbox, tray_id.c_str(), "Alpha tray"), 1);
    ASSERT_EQ(hierarchy_create_entry(mailbox, HIERARCHY_TRAY, "Middle", 0, nullptr, &tray), 1);
    EXPECT_EQ(view(mailbox), (std::vector<std::string>{"Alpha tray/1", "Inside/2", "Middle/1"}));
    EXPECT_EQ(hierarchy_rename_entry(mailbox, tray_id.c_str(), "Zulu tray"), 1);
    EXPECT_EQ(view(mailbox), (std::vector<std::string>{"Middle/1", "Zulu tray/1", "Inside/2"}));
    // A tray never moves into itself; a folder moves to the top.
    EXPECT_EQ(hierarchy_move_entry(mailbox, tray_id.c_str(), folder_id.c_str()), 0);
    EXPECT_EQ(hierarchy_move_entry(mailbox, folder_id.c_str(), nullptr), 1);
    EXPECT_EQ(view(mailbox), (std::vector<std::string>{"Inside/1", "Middle/1", "Zulu tray/1"}));
    // An open folder's entry is not deleted; a closed one deletes its folder.
    folder_record* inside = find_folder_by_name(mailbox, "Inside");
    ASSERT_EQ(folder_open(inside, nullptr, 0), 1);
    EXPECT_EQ(hierarchy_delete_entry(mailbox, folder_id.c_str()), 0);
    folder_close(inside);
    EXPECT_EQ(hierarchy_delete_entry(mailbox, folder_id.c_str()), 1);
    EXPECT_EQ(find_folder_by_name(mailbox, "Inside"), nullptr);
    // The same call failed while the tray still held "Inside"; now that it is empty, it succeeds.
    EXPECT_EQ(hierarchy_delete_entry(mailbox, tray_id.c_str()), 1);
    EXPECT_EQ(view(mailbox), (std::vector<std::string>{"Middle/1"}));
    close_mailbox(mailbox, 0);
    // Opening the mailbox again shows that the changes reached the file and not just the list in
    // memory.
    mailbox = open_mailbox("ann", nullptr, 0);
    EXPECT_EQ(view(mailbox), (std::vector<std::string>{"Middle/1"}));
    close_mailbox(mailbox, 0);
}

}  // namespace
}  // namespace foldertest
