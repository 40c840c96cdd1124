// Folder and message operations across the formats: byte-identical round
// trips, counters and owner-window notices, kept copies of deleted mail,
// imports, moves that must not lose enclosure files, and the lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/store/folders/folder_fixture.h"

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

namespace foldertest {

namespace {

// A window procedure gets no object of the test, so the notices are collected here. Each new
// OwnerWindow empties the list.
std::vector<Notice> g_notices;

LRESULT CALLBACK owner_procedure(HWND window, UINT code, WPARAM wparam, LPARAM lparam) {
    // The argument is a folder for a rename and a message summary for the other codes in this
    // range. The subject is copied during the call because a deleted message's summary need not
    // outlive it.
    if (code >= FOLDER_NOTIFY_RENAMED && code <= FOLDER_NOTIFY_MESSAGE_ADDED) {
        Notice notice{code, lparam, ""};
        if (code != FOLDER_NOTIFY_RENAMED && lparam)
            notice.subject = reinterpret_cast<message_summary*>(lparam)->subject;
        g_notices.push_back(notice);
        return 0;
    }
    return DefWindowProcA(window, code, wparam, lparam);
}

}  // namespace

OwnerWindow::OwnerWindow() {
    // Registering the class a second time fails without harm, since the first registration still
    // holds for the process. A message-only window is enough to receive notices and never appears
    // on the screen.
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = owner_procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "FolderOwnerTest";
    RegisterClassA(&window_class);
    window_ = CreateWindowA("FolderOwnerTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance,
                            nullptr);
    g_notices.clear();
}

OwnerWindow::~OwnerWindow() { DestroyWindow(window_); }

std::vector<Notice>& OwnerWindow::notices() { return g_notices; }

namespace {

using Operations = Folders;

// One message of each shape that every format must keep byte for byte.
std::vector<std::string> round_trip_messages() {
    // The zero byte is added as a character to a std::string, because a plain literal would end
    // there.
    std::string nul = std::string("From: Nul <n@example.com>\r\nSubject: nul byte\r\n\r\nbefore") + '\0' +
                      "after\r\n";
    std::string long_line = "From: Long <l@example.com>\r\nSubject: long line\r\n\r\n" + std::string(20000, 'x') +
                            "\r\nend\r\n";
    std::string eight_bit = "From: =?ISO-8859-1?Q?J=F6rg?= <j@example.com>\r\nSubject: 8 bit\r\n\r\n\xE4\xF6\xFC\r\n";
    std::string big;
    // The text comes to more than 100,000 bytes, so it takes many reads of the 4096-byte block
    // that message_bytes uses.
    for (int i = 0; i < 3000; ++i) big += "line " + std::to_string(i) + " of a message bigger than one block\r\n";
    // Ctrl+Z ends a message in a version-2 folder's file, and is still text.
    std::string end_mark = "From: Zed <z@example.com>\r\nSubject: end mark\r\n\r\nbefore\x1A" "after\r\n";
    // The last message checks the quoting of mailbox formats: its own ">" before "From" must not
    // be taken away, and the lower-case "from" must not be given one.
    return {nul, long_line, eight_bit, end_mark,
            "From: Ann <ann@example.com>\r\nSubject: big\r\n\r\n" + big,
            "From: Ann <ann@example.com>\r\nSubject: quoted >From\r\n\r\n>From here on\r\nfrom lower case\r\n"};
}

TEST_F(Operations, MessagesKeepEveryByteAcrossEveryFormat) {
    // The shared directory must be set before the mailbox is opened, because it applies to opens
    // that follow.
    share_folders();
    std::vector<std::string> originals = round_trip_messages();
    // Placed in the mailbox directory before it is opened, so the new mail folder finds them as
    // arrived messages.
    for (size_t i = 0; i < originals.size(); ++i)
        ASSERT_TRUE(write_file(in_box("ann", "M" + std::to_string(i) + ".CNM"), originals[i]));
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    folder_record* v2 = folder_create(mailbox, kVersion2, "Version two");
    folder_record* unix_box = folder_create(mailbox, kUnix, "Unix box");
    folder_record* shared = folder_create_ex(mailbox, kSystemwide, "Shared", 0, 0);
    folder_record* back = folder_create(mailbox, kVersion2, "Back again");
    ASSERT_TRUE(v2 && unix_box && shared && back);
    // A shared folder is listed (with its id) at the next open.
    close_mailbox(mailbox, 0);
    mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    // The records from before the close are gone, so each pointer is fetched again by name.
    v2 = find_folder_by_name(mailbox, "Version two");
    unix_box = find_folder_by_name(mailbox, "Unix box");
    // A shared folder's name is its name file's line, blanks and all.
    shared = find_folder_by_name(mailbox, ("Shared" + std::string(43, ' ')).c_str());
    back = find_folder_by_name(mailbox, "Back again");
    ASSERT_TRUE(v2 && unix_box && shared && back);

    // Both sides are sorted because a folder may list its messages in another order; what counts
    // is the set of contents.
    std::vector<std::string> expected = originals;
    std::sort(expected.begin(), expected.end());
    // Opens and closes the folder itself, so it is meant for folders that are closed when it is
    // called.
    auto contents = [](folder_record* folder) {
        std::vector<std::string> bytes;
        EXPECT_EQ(folder_open(folder, nullptr, 0), 1);
        for (message_summary* summary : listed(folder)) bytes.push_back(message_bytes(summary));
        folder_close(folder);
        std::sort(bytes.begin(), bytes.end());
        return bytes;
    };
    // new mail -> version 2 -> Unix mailbox -> systemwide -> version 2
    std::vector<folder_record*> road = {mailbox->new_mail, v2, unix_box, shared, back};
    // Each step reads from the folder that the step before filled, so a byte lost in one format
    // would show in every later comparison. The source is open for its summaries, while the
    // destination is closed and takes copies all the same.
    for (size_t step = 1; step < road.size(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_EQ(folder_open(road[step - 1], nullptr, 0), 1);
        for (message_summary* summary : listed(road[step - 1]))
            EXPECT_EQ(folder_copy_message(summary, road[step]), COPY_DONE);
        folder_close(road[step - 1]);
        // Checked before the folder is opened, so the counter must have been kept by the copying
        // and not by a fresh listing.
        EXPECT_EQ(road[step]->messages, static_cast<int32_t>(originals.size()));
        EXPECT_EQ(contents(road[step]), expected);
    }
    // A message file imported, and the Unix index rebuilt from the mailbox.
    folder_record* imported = folder_create(mailbox, kUnix, "Imported");
    ASSERT_NE(imported, nullptr);
    for (size_t i = 0; i < originals.size(); ++i) {
        message_summary summary{};
        ASSERT_EQ(folder_import_message_file(imported, in_box("ann", "M" + std::to_string(i) + ".CNM").c_str(),
                                             &summary, 0, 0), 1);
        // An imported message takes its file's name as its id.
        EXPECT_EQ(text(summary.id, sizeof summary.id), "M" + std::to_string(i) + ".CNM");
    }
    EXPECT_EQ(contents(imported), expected);
    std::string index = in_box("ann", text(unix_box->file_name, sizeof unix_box->file_name));
    // The index has the mailbox file's name with another ending of the same length, so the last
    // four characters are exchanged. The folder is closed here, and the next opening has to build
    // the index from the mailbox file.
    index.replace(index.size() - 4, 4, ".ZFG");
    ASSERT_TRUE(DeleteFileA(index.c_str()));
    EXPECT_EQ(contents(unix_box), expected);
    close_mailbox(mailbox, 0);
}

TEST_F(Operations, CountersListsAndOwnerNoticesFollowEveryChange) {
    for (const char* module : {kVersion2, kUnix}) {
        SCOPED_TRACE(module ? module : "version 2");
        mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
        ASSERT_NE(mailbox, nullptr);
        folder_record* source = folder_create(mailbox, module, "Source");
        folder_record* target = folder_create(mailbox, module, "Target");
        ASSERT_TRUE(source && target);
        // The first message arrives already marked as read, so three messages give an unread count
        // of two.
        for (int i = 0; i < 3; ++i) {
            std::string path = dir.file("in" + std::to_string(i) + ".txt");
            ASSERT_TRUE(write_file(path, crlf_message("m" + std::to_string(i), "body\r\n")));
            ASSERT_EQ(folder_import_message_file(source, path.c_str(), nullptr, 0, i == 0 ? uint32_t{MSG_READ} : 0), 1);
        }
        EXPECT_EQ(source->messages, 3);
        EXPECT_EQ(source->unread, 2);

        // Made anew in each pass so that the notices start from none. Just the target is opened
        // with this window, which is why changes to the source add nothing to the list.
        OwnerWindow owner;
        ASSERT_EQ(folder_open(target, owner.handle(), 0), 1);
        ASSERT_EQ(folder_open(source, nullptr, 0), 1);
        // The pointers are collected first because each move takes an element out of the list
        // being walked.
        std::vector<message_summary*> messages = listed(source);
        ASSERT_EQ(messages.size(), 3u);
        // Moving walks the source from its first message.
        for (message_summary* summary : messages) ASSERT_EQ(folder_move_message(summary, target), 1);
        EXPECT_EQ(source->messages, 0);
        EXPECT_EQ(source->unread, 0);
        EXPECT_EQ(source->summaries->count, 0);
        EXPECT_EQ(target->messages, 3);
        EXPECT_EQ(target->unread, 2);
        // One notice for each arriving message, and none of another kind.
        ASSERT_EQ(OwnerWindow::notices().size(), 3u);
        for (const Notice& notice : OwnerWindow::notices()) EXPECT_EQ(notice.code, FOLDER_NOTIFY_MESSAGE_ADDED);
        EXPECT_EQ(OwnerWindow::notices()[0].subject, "m0");
        ASSERT_EQ(target->summaries->count, 3);

        // Deleting from the open target: list, both counters, the walk
        // position at the following message, notice 1175.
        OwnerWindow::notices().clear();
        // Listed again after the moves, since the target has summaries of its own.
        std::vector<message_summary*> moved = listed(target);
        message_summary* first = moved[0];
        message_summary* second = moved[1];
        // The test does not assume which message comes first. Of the two unread ones, both remain
        // if the deleted one was read, and one remains if it was not.
        bool first_read = (first->flags & MSG_READ) != 0;
        ASSERT_EQ(folder_delete_message(first, 0), 1);
        EXPECT_EQ(target->messages, 2);
        EXPECT_EQ(target->unread, first_read ? 2 : 1);
        EXPECT_EQ(target->summaries->count, 2);
        ASSERT_NE(target->walk_node, nullptr);
        // A caller walking the list can go on from here after the delete, without touching the
        // element that is gone.
        EXPECT_EQ(dlist_element(target->summaries, target->walk_node), second);
        ASSERT_EQ(OwnerWindow::notices().size(), 1u);
        EXPECT_EQ(OwnerWindow::notices()[0].code, FOLDER_NOTIFY_MESSAGE_DELETED);

        // The read mark: already so is success without a change; else the
        // file and the unread count follow.
        message_summary* unread = (second->flags & MSG_READ) ? listed(target)[1] : second;
        ASSERT_FALSE(unread->flags & MSG_READ);
        int32_t before = target->unread;
        EXPECT_EQ(folder_set_message_read(unread, 1), 1);
        EXPECT_EQ(target->unread, before - 1);
        // A second call with the same value succeeds too, but must not lower the counter again.
        EXPECT_EQ(folder_set_message_read(unread, 1), 1);
        EXPECT_EQ(target->unread, before - 1);

        EXPECT_EQ(folder_rename(target, "Renamed"), 1);
        // The delete notice is still first in the list. Setting the read mark sent none, so the
        // rename is the second.
        ASSERT_EQ(OwnerWindow::notices().size(), 2u);
        EXPECT_EQ(OwnerWindow::notices()[1].code, FOLDER_NOTIFY_RENAMED);
        EXPECT_EQ(OwnerWindow::notices()[1].argument, reinterpret_cast<LPARAM>(target));
        EXPECT_EQ(folder_delete(target), 0);  // open
        folder_close(source);
        folder_close(target);

        // What the files say after closing: the read mark, the remaining two.
        ASSERT_EQ(folder_open(target, nullptr, 0), 1);
        EXPECT_EQ(target->messages, 2);
        EXPECT_EQ(target->unread, before - 1);
        EXPECT_EQ(text(target->name, sizeof target->name), "Renamed");
        folder_close(target);
        // The same call was refused while the folder was open.
        EXPECT_EQ(folder_delete(target), 1);
        EXPECT_EQ(find_folder_by_name(mailbox, "Renamed"), nullptr);
        close_mailbox(mailbox, 0);
    }
}

TEST_F(Operations, MovesIntoNewMailAndOfProtectedMessagesAreRefused) {
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    folder_record* folder = folder_create(mailbox, kVersion2, "Kept");
    std::string path = dir.file("one.txt");
    ASSERT_TRUE(write_file(path, crlf_message("one", "text\r\n")));
    ASSERT_EQ(folder_import_message_file(folder, path.c_str(), nullptr, 0, 0), 1);
    ASSERT_EQ(folder_open(folder, nullptr, 0), 1);
    message_summary* summary = listed(folder)[0];
    // This move is tried before the protection mark is set, so the destination alone is the reason
    // for the refusal.
    EXPECT_EQ(folder_move_message(summary, mailbox->new_mail), 0);
    // The mark is set in the open summary. The Unix folder made next would otherwise accept the
    // message, so both refusals come from the mark.
    summary->flags |= MSG_PROTECTED;
    folder_record* other = folder_create(mailbox, kUnix, "Other");
    EXPECT_EQ(folder_move_message(summary, other), 0);
    EXPECT_EQ(folder_delete_message(summary, 0), 0);
    // Cleared again so that the copy below is an ordinary one.
    summary->flags &= ~MSG_PROTECTED;
    EXPECT_EQ(folder->messages, 1);
    // Copying within one folder makes a second message with its own id.
    ASSERT_EQ(folder_copy_message(summary, folder), COPY_DONE);
    // The folder is still open, so the copy must have joined the list at once and not at the next
    // opening.
    std::vector<message_summary*> messages = listed(folder);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(text(messages[0]->id, sizeof messages[0]->id), text(messages[1]->id, sizeof messages[1]->id));
    EXPECT_EQ(message_bytes(messages[0]), message_bytes(messages[1]));
    folder_close(folder);
    // A null or empty name is refused with a system message.
    EXPECT_EQ(folder_create(mailbox, kVersion2, ""), nullptr);
    EXPECT_EQ(folder_create(mailbox, "No Such Format", "x"), nullptr);
    close_mailbox(mailbox, 0);
}

// The Unix folder's mailbox file removed behind the store's back: the
// folder can no longer be opened, so nothing can be copied into it.
void break_unix_folder(const std::string& box, folder_record* folder) {
    // Windows would not let the file go while it is held open without delete sharing, so the
    // folder must be closed when this is called.
    std::string file = box + "\\" + text(folder->file_name, sizeof folder->file_name);
    ASSERT_TRUE(DeleteFileA(file.c_str()));
}

TEST_F(Operations, ADeleteThatMustKeepACopyFailsWhenTheCopyFails) {
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    folder_record* folder = folder_create(mailbox, kVersion2, "Inbox");
    std::string path = dir.file("one.txt");
    ASSERT_TRUE(write_file(path, crlf_message("keep me", "text\r\n")));
    ASSERT_EQ(folder_import_message_file(folder, path.c_str(), nullptr, 0, 0), 1);
    // With this flag on the mailbox, a delete with option 0 first puts a copy into "Deleted
    // Messages". It is set directly on the record and taken off again before the mailbox is
    // closed.
    mailbox->flags |= MAILBOX_EXCLUSIVE;
    ASSERT_EQ(folder_open(folder, nullptr, 0), 1);

    // Kept copies go into "Deleted Messages", made on first need and placed
    // in the hierarchy by its role.
    ASSERT_EQ(folder_delete_message(listed(folder)[0], 0), 1);
    folder_record* kept = find_folder_by_name(mailbox, kDeletedMessagesFolder);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->messages, 1);
    EXPECT_EQ(folder->messages, 0);

    // A "Deleted Messages" that cannot take the copy: the message stays.
    folder_close(folder);
    // The message was deleted above, so the same file is imported once more to have something to
    // delete.
    ASSERT_EQ(folder_import_message_file(folder, path.c_str(), nullptr, 0, 0), 1);
    // The working folder is removed first to free the name, because the delete finds its
    // destination by name. The replacement has the right name and cannot be opened.
    ASSERT_EQ(folder_delete(kept), 1);
    folder_record* broken = folder_create(mailbox, kUnix, kDeletedMessagesFolder);
    ASSERT_NE(broken, nullptr);
    break_unix_folder(box("ann"), broken);
    ASSERT_EQ(folder_open(folder, nullptr, 0), 1);
    EXPECT_EQ(folder_delete_message(listed(folder)[0], 0), 0);
    // Counter and list must both still have the message: a failed copy has to stop the delete
    // before anything is changed.
    EXPECT_EQ(folder->messages, 1);
    ASSERT_EQ(folder->summaries->count, 1);
    // Without the copy asked for, it goes.
    EXPECT_EQ(folder_delete_message(listed(folder)[0], DELETE_MESSAGE_KEEP_NO_COPY), 1);
    folder_close(folder);
    mailbox->flags = 0;

    // An import that cannot be stored says so.
    EXPECT_EQ(folder_import_message_file(broken, path.c_str(), nullptr, 0, 0), 0);
    EXPECT_EQ(folder_import_message_file(folder, dir.file("missing.txt").c_str(), nullptr, 0, 0), 0);
    close_mailbox(mailbox, 0);
}

// The read entry of a format that gives back only the first bytes of a
// message, as a folder that lost its copy's tail would.
fm_read g_whole_read = nullptr;
// The bytes that may still be handed out, counted over several calls and not for each one.
int g_bytes_left = 0;
int short_read(int handle, void* buffer, int size) {
    // With the budget used up, the message seems to end here. With 20 bytes left and a block of
    // 4096, a size of 21 is asked for, which gives at most 20, and the next call returns 0.
    if (g_bytes_left <= 0) return 0;
    // A read gives at most size-1 bytes.
    int got = g_whole_read(handle, buffer, size - 1 < g_bytes_left ? size : g_bytes_left + 1);
    if (got > 0) g_bytes_left -= got;
    return got;
}

TEST_F(Operations, AMoveDeletesTheSourceOnlyAfterItsCopyReadsBackWhole) {
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    folder_record* inbox = folder_create(mailbox, kVersion2, "Inbox");
    folder_record* archive = folder_create(mailbox, kUnix, "Archive");
    ASSERT_TRUE(inbox && archive);
    std::string path = dir.file("one.txt");
    ASSERT_TRUE(write_file(path, crlf_message("move me", "a body longer than what comes back\r\n")));
    ASSERT_EQ(folder_import_message_file(inbox, path.c_str(), nullptr, 0, 0), 1);
    // The module table is shared by the process, so replacing the entry affects each Unix folder
    // until it is put back. The inbox has another format and still reads whole, so only the check
    // of the copy comes up short.
    format_module* unix_module = format_module_table()->slots[FORMAT_SLOT_UNIX_MAILBOX];
    ASSERT_NE(unix_module, nullptr);
    g_whole_read = unix_module->read;
    unix_module->read = short_read;
    ASSERT_EQ(folder_open(inbox, nullptr, 0), 1);
    // 20 bytes do not even cover the first header line of the message.
    g_bytes_left = 20;
    EXPECT_EQ(folder_move_message(listed(inbox)[0], archive), 0);
    // Put back before the archive is looked at, since the checks below need the real reader.
    unix_module->read = g_whole_read;
    // The source is still there, and the half copy is not listed.
    EXPECT_EQ(inbox->messages, 1);
    // Closed and opened again so that the listing comes from the files and not from a list that
    // was merely left unchanged.
    folder_close(inbox);
    ASSERT_EQ(folder_open(inbox, nullptr, 0), 1);
    ASSERT_EQ(listed(inbox).size(), 1u);
    folder_close(inbox);
    ASSERT_EQ(folder_open(archive, nullptr, 0), 1);
    // The copy was already written when the comparison failed, so the move has to take it back
    // out.
    EXPECT_TRUE(listed(archive).empty());
    folder_close(archive);
    // Read back whole, it moves.
    ASSERT_EQ(folder_open(inbox, nullptr, 0), 1);
    EXPECT_EQ(folder_move_message(listed(inbox)[0], archive), 1);
    folder_close(inbox);
    ASSERT_EQ(folder_open(archive, nullptr, 0), 1);
    ASSERT_EQ(listed(archive).size(), 1u);
    EXPECT_EQ(message_bytes(listed(archive)[0]), crlf_message("move me", "a body longer than what comes back\r\n"));
    folder_close(archive);
    close_mailbox(mailbox, 0);
}

TEST_F(Operations, AMoveKeepsTheEnclosureFilesItsCopyRefersTo) {
    struct Case {
        const char* name;
        bool other_location;  // destination in another directory
    };
    for (const Case& c : {Case{"same directory", false}, Case{"other directory", true}}) {
        SCOPED_TRACE(c.name);
        mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
        ASSERT_NE(mailbox, nullptr);
        std::string other_dir = dir.file("ELSEWHERE");
        CreateDirectoryA(other_dir.c_str(), nullptr);
        // Location 0 is the mailbox's own directory. The number for the other one comes from
        // adding it and is passed on when the folder is created.
        int location = c.other_location ? mailbox_add_location(mailbox, other_dir.c_str(), "Elsewhere", 0) : 0;
        folder_record* from = folder_create(mailbox, kVersion2, "From");
        folder_record* to = folder_create_ex(mailbox, kVersion2, "To", 0, location);
        ASSERT_TRUE(from && to);
        // The enclosure lies beside the mailbox's files, and the message refers to it by name in
        // its headers.
        ASSERT_TRUE(write_file(in_box("ann", "report.doc"), "the enclosure"));
        std::string path = dir.file("with-file.txt");
        ASSERT_TRUE(write_file(path, "From: Ann <ann@example.com>\r\nSubject: report\r\nX-File: report.doc\r\n"
                                     "X-FInfo: DOS, \"report.doc\"\r\n\r\nsee the file\r\n"));
        ASSERT_EQ(folder_import_message_file(from, path.c_str(), nullptr, 0, 0), 1);
        ASSERT_EQ(folder_open(from, nullptr, 0), 1);
        message_summary* summary = listed(from)[0];
        // The mark must have been set by the import from the headers; without it the move would
        // have no file to look after.
        ASSERT_TRUE(summary->flags & MSG_FILE_ENCLOSURE);
        ASSERT_EQ(folder_move_message(summary, to), 1);
        folder_close(from);
        std::string copy_dir = c.other_location ? other_dir : box("ann");
        // The file must be beside the copy in both cases: left where it was in the same directory,
        // or brought along to the other one.
        EXPECT_EQ(read_file(copy_dir + "\\report.doc"), "the enclosure");
        // The source's own file goes only when the copy has its own.
        EXPECT_EQ(file_exists(in_box("ann", "report.doc")), !c.other_location);
        close_mailbox(mailbox, 0);
        // Removes what either case may have left, so the next one cannot pass on an old file.
        DeleteFileA(in_box("ann", "report.doc").c_str());
        DeleteFileA((other_dir + "\\report.doc").c_str());
    }
}

TEST_F(Operations, FoldersAreFoundByIdNameAndLocation) {
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    folder_record* a = folder_create(mailbox, kVersion2, "Alpha");
    folder_record* b = folder_create(mailbox, kUnix, "Beta");
    ASSERT_TRUE(a && b);
    char name[8] = "";
    std::string id = text(b->id, sizeof b->id);
    // The id is changed to lower case to show that this lookup ignores case, unlike the search for
    // an entry in the hierarchy.
    for (char& ch : id) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(find_folder_by_id(mailbox, id.c_str(), name, sizeof name), b);
    EXPECT_STREQ(name, "Beta");
    EXPECT_EQ(find_folder_by_name(mailbox, "ALPHA"), a);
    EXPECT_EQ(find_folder_by_name(mailbox, "Gamma"), nullptr);
    // A null iterator starts the walk and the call moves it on. Location -1 takes folders of any
    // location.
    void* iterator = nullptr;
    std::vector<folder_record*> all;
    while (folder_record* folder = next_folder(mailbox, &iterator, 0, -1)) all.push_back(folder);
    // The new mail folder is not part of the walk, and the others come in the order they were
    // created.
    EXPECT_EQ(all, (std::vector<folder_record*>{a, b}));
    ASSERT_EQ(folder_open(b, nullptr, FOLDER_OPEN_NO_LISTING), 1);
    // The folder is already open, so this flag turns a second opening into a failure. One close at
    // the end is therefore enough.
    EXPECT_EQ(folder_open(b, nullptr, FOLDER_OPEN_REFUSE_OPEN), 0);
    // The iterator has to be set to null again, or the walk would go on from where the last one
    // ended.
    iterator = nullptr;
    EXPECT_EQ(next_folder(mailbox, &iterator, NEXT_FOLDER_OPEN_ONLY, -1), b);
    EXPECT_EQ(next_folder(mailbox, &iterator, NEXT_FOLDER_OPEN_ONLY, -1), nullptr);
    iterator = nullptr;
    // No folder lies in location 3, so the first call already ends the walk.
    EXPECT_EQ(next_folder(mailbox, &iterator, 0, 3), nullptr);
    folder_close(b);
    close_mailbox(mailbox, 0);
}

}  // namespace

}  // namespace foldertest
