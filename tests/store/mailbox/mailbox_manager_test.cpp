// Opening and closing mailboxes: reference counts, the lock files, the home
// location's id, lingering mailboxes and the reaper, the new-mail folder and
// the new-mail cache kept from one open to the next.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/mailbox/mailbox_internal.h"
#include "tests/store/mailbox/mailbox_fixture.h"

using testsupport::file_exists;

namespace {

using Mailbox = mailboxtest::Mailboxes;

// Collects the subjects in list order, front first, so that tests can check both the content and
// the order of the new-mail folder.
std::vector<std::string> subjects(mailbox_record* mailbox) {
    std::vector<std::string> out;
    list_header* list = mailbox->new_mail->summaries;
    for (list_node* node = list->first; node; node = node->next)
        out.emplace_back(static_cast<message_summary*>(dlist_element(list, node))->subject);
    return out;
}

// Counts the references to one record: every successful open needs its own close, and the lock
// file lasts until the last of them.
TEST_F(Mailbox, SecondOpenSharesTheRecordAndTheLastCloseUnlocks) {
    mailbox_record* first = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(file_exists(in_box("ann", "MAILBOXM.LCK")));
    EXPECT_STREQ(first->directory, box("ann").c_str());
    // User names are matched without regard to case, so this is a second reference to the same
    // record and not a second mailbox.
    EXPECT_EQ(open_mailbox("ANN", nullptr, 0), first);
    EXPECT_EQ(get_use_count(first, nullptr), 2);
    // Both refused opens, this one and the one against the exclusive flag, must leave the use
    // count at 2; otherwise the two closes below would not remove the lock.
    EXPECT_EQ(open_mailbox("ann", nullptr, OPEN_MAILBOX_REFUSE_OPEN), nullptr);
    first->flags |= MAILBOX_EXCLUSIVE;
    EXPECT_EQ(open_mailbox("ann", nullptr, 0), nullptr);
    first->flags = 0;
    EXPECT_EQ(get_use_count(nullptr, nullptr), -1);

    // The count goes from 2 to 1 here and the lock stays; the next close takes it to 0 and removes
    // the file.
    close_mailbox(first, 0);
    EXPECT_TRUE(file_exists(in_box("ann", "MAILBOXM.LCK")));
    close_mailbox(first, 0);
    EXPECT_FALSE(file_exists(in_box("ann", "MAILBOXM.LCK")));
    EXPECT_EQ(open_mailbox_count(), 0);
    EXPECT_EQ(open_mailbox("nobody", nullptr, 0), nullptr);
}

// A leftover lock of this program's own name does not block an open, while one with another single
// character after MAILBOX does. MAILBOXES.LCK has two characters there and is ignored.
TEST_F(Mailbox, LockFilesOfThisProgramAndOfOthers) {
    struct Case {
        const char* lock;
        bool opens;
    };
    for (const Case& c : {Case{"MAILBOXM.LCK", true}, Case{"MAILBOXA.LCK", false}, Case{"MAILBOX1.LCK", false},
                          Case{"MAILBOXES.LCK", true}}) {
        SCOPED_TRACE(c.lock);
        ASSERT_TRUE(testsupport::write_file(in_box("ann", c.lock), ""));
        mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
        EXPECT_EQ(mailbox != nullptr, c.opens);
        // After a refused open the pointer is null, so this also relies on close_mailbox accepting
        // null.
        close_mailbox(mailbox, 0);
        if (!c.opens) {
            EXPECT_TRUE(file_exists(in_box("ann", c.lock)));  // another program's lock is never removed
        }
        // Clears the way for the next case, as a foreign lock left here would make that open fail
        // too. The check after it shows that a refused open leaves no lock of its own behind.
        DeleteFileA(in_box("ann", c.lock).c_str());
        EXPECT_FALSE(file_exists(in_box("ann", "MAILBOXM.LCK")));
    }
}

// Opens the mailbox three times: the id must be the same while the state file exists and a
// different one once the file is gone.
TEST_F(Mailbox, HomeLocationIdIsKeptInTheStateFile) {
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    char first[40] = "";
    ASSERT_EQ(mailbox_get_location_id(mailbox, 0, first), 1);
    std::string id = first;
    // Makes sure that the tail can be cut off below and that something unique stands before it: a
    // colon and "My Mailbox" are 11 characters.
    ASSERT_GT(id.size(), 16u);
    EXPECT_EQ(id.substr(id.size() - 11), ":My Mailbox");
    EXPECT_EQ(find_location_by_id(mailbox, id.c_str()), 0);
    close_mailbox(mailbox, 0);
    std::string state = testsupport::read_file(in_box("ann", "STATE.ZFJ"));
    EXPECT_NE(state.find("[Mailbox_IDs]"), std::string::npos) << state;
    EXPECT_NE(state.find("DEFAULT=0,0,0,0,\"" + id + "\""), std::string::npos) << state;

    mailbox = open_mailbox("ann", nullptr, 0);
    char again[40] = "";
    mailbox_get_location_id(mailbox, 0, again);
    EXPECT_EQ(id, again);
    close_mailbox(mailbox, 0);

    // The mailbox is fully closed here, since the fixture switched lingering off, so the next open
    // cannot take the id from a record in memory.
    DeleteFileA(in_box("ann", "STATE.ZFJ").c_str());
    mailbox = open_mailbox("ann", nullptr, 0);
    mailbox_get_location_id(mailbox, 0, again);
    EXPECT_NE(id, again);
    close_mailbox(mailbox, 0);
}

// With lingering on, the last close parks the record as idle instead of freeing it. It then either
// serves the next open or is removed by the reaper.
TEST_F(Mailbox, LingeringMailboxIsReusedAndReapedAfterTheTimeout) {
    int32_t timeout = 30;
    EXPECT_EQ(mailbox_cache_setting(1, &timeout), 0);
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    close_mailbox(mailbox, 0);
    EXPECT_EQ(idle_mailbox_count(), 1);
    EXPECT_TRUE(file_exists(in_box("ann", "MAILBOXM.LCK")));
    // Reopening an idle mailbox touches no file: not even a lock file that
    // went missing meanwhile is made again.
    DeleteFileA(in_box("ann", "MAILBOXM.LCK").c_str());
    EXPECT_EQ(open_mailbox("ann", nullptr, 0), mailbox);
    EXPECT_FALSE(file_exists(in_box("ann", "MAILBOXM.LCK")));
    EXPECT_EQ(idle_mailbox_count(), 0);
    // Puts the lock file back, so that its disappearance after the reaping means something.
    testsupport::write_file(in_box("ann", "MAILBOXM.LCK"), "");
    close_mailbox(mailbox, 0);

    // The record may still be read after its last close only because it lingers; once it is reaped
    // the pointer must not be used. The time is passed in, so nothing has to wait: with a timeout
    // of 30, since + 30 keeps the mailbox and since + 31 removes it.
    int32_t since = mailbox->idle_since;
    EXPECT_EQ(reap_idle_mailboxes(since + timeout), 0);  // not more than the timeout yet
    EXPECT_EQ(idle_mailbox_count(), 1);
    EXPECT_EQ(reap_idle_mailboxes(since + timeout + 1), 1);
    EXPECT_EQ(idle_mailbox_count(), 0);
    EXPECT_FALSE(file_exists(in_box("ann", "MAILBOXM.LCK")));

    // Mode 2 only asks: it returns the current mode and writes the timeout into the variable.
    int32_t reported = 0;
    EXPECT_EQ(mailbox_cache_setting(2, &reported), 1);
    EXPECT_EQ(reported, 30);
}

// Covers both states at once: Ann's mailbox is idle and Bob's still open when everything is closed
// with the reaper started. Neither record may be used afterwards.
TEST_F(Mailbox, ShutDownClosesOpenAndIdleMailboxes) {
    int32_t timeout = 60;
    mailbox_cache_setting(1, &timeout);
    mailbox_record* ann = open_mailbox("ann", nullptr, 0);
    mailbox_record* bob = open_mailbox("bob", nullptr, 0);
    ASSERT_TRUE(ann && bob);
    close_mailbox(ann, 0);
    ASSERT_EQ(start_mailbox_reaper(), 1);
    EXPECT_EQ(close_all_mailboxes(), 1);
    EXPECT_EQ(open_mailbox_count() + idle_mailbox_count(), 0);
    EXPECT_FALSE(file_exists(in_box("ann", "MAILBOXM.LCK")));
    EXPECT_FALSE(file_exists(in_box("bob", "MAILBOXM.LCK")));
}

// A close with 1 as its second argument also empties the format table. The table itself stays in
// place, so the same pointer can be checked again after each step.
TEST_F(Mailbox, DiscardingCloseEmptiesTheFormatTableUntilTheNextOpen) {
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    format_module_table_record* table = format_module_table();
    ASSERT_NE(table->slots[FORMAT_SLOT_NEW_MAIL], nullptr);
    EXPECT_STREQ(table->slots[FORMAT_SLOT_NEW_MAIL]->display_name, "Zephrin Mail Local New Mail");
    EXPECT_EQ(table->slots[FORMAT_SLOT_NEW_MAIL]->capabilities, 0x1Du);
    close_mailbox(mailbox, 1);
    EXPECT_EQ(table->slots[FORMAT_SLOT_NEW_MAIL], nullptr);
    mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    EXPECT_NE(table->slots[FORMAT_SLOT_NEW_MAIL], nullptr);
    close_mailbox(mailbox, 0);
    EXPECT_NE(table->slots[FORMAT_SLOT_NEW_MAIL], nullptr);
}

TEST_F(Mailbox, NewMailFolderListsEveryFileOnceNewestFoundFirst) {
    ASSERT_TRUE(put_message("ann", "A0000001.CNM", "Carol <carol@far.example>", "first"));
    // The extra header line keeps this message out of the unread count, which is why 1 of 2 is
    // expected below.
    ASSERT_TRUE(put_message("ann", "A0000002.CNM", "dave@far.example", "second", "X-ZFFLAGS: 128 0 0 X\r\n"));
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    EXPECT_EQ(refresh_new_mail(mailbox, 0, 0), 0);
    folder_record* folder = mailbox->new_mail;
    EXPECT_EQ(folder->messages, 2);
    EXPECT_EQ(folder->unread, 1);
    // The order in which a directory search returns files is not something the test controls, so
    // it checks how the front of the list is formed and looks Carol's message up by file name
    // instead of by position.
    std::vector<std::string> listed = subjects(mailbox);
    ASSERT_EQ(listed.size(), 2u);
    auto* newest = static_cast<message_summary*>(dlist_element(folder->summaries, folder->summaries->first));
    EXPECT_EQ(newest->folder, folder);
    EXPECT_EQ(newest->flags2 & MSG2_IN_NEW_MAIL_FOLDER, MSG2_IN_NEW_MAIL_FOLDER);
    // The list holds the files in the reverse of the order the search found them.
    EXPECT_EQ(listed[0], std::string(newest->subject));
    message_summary* carol = nullptr;
    for (list_node* node = folder->summaries->first; node; node = node->next) {
        auto* summary = static_cast<message_summary*>(dlist_element(folder->summaries, node));
        if (std::strcmp(summary->id, "A0000001.CNM") == 0) carol = summary;
    }
    ASSERT_NE(carol, nullptr);
    EXPECT_STREQ(carol->from, "Carol");
    EXPECT_STREQ(carol->subject, "first");
    // Years count from 1900, so 2026 is stored as 126, while months start at 1. The values come
    // from the fixture's fixed Date line.
    EXPECT_EQ(carol->written_date.date.year, 126);
    EXPECT_EQ(carol->written_date.date.month, 12);
    EXPECT_EQ(carol->written_date.date.day, 15);

    // Later refreshes add new files only; with a mode above 0 a folder that
    // holds more than the limit is left alone.
    ASSERT_TRUE(put_message("ann", "A0000003.CNM", "erin@far.example", "third"));
    // The folder holds 2 messages and the limit is 1, so the third file is not picked up. The next
    // call has mode 0 and adds it at the front.
    refresh_new_mail(mailbox, 1, 1);
    EXPECT_EQ(subjects(mailbox).size(), 2u);
    refresh_new_mail(mailbox, 0, 0);
    EXPECT_EQ(subjects(mailbox).size(), 3u);
    EXPECT_EQ(subjects(mailbox)[0], "third");
    EXPECT_EQ(folder->messages, 3);
    close_mailbox(mailbox, 0);
}

// Shows through the subjects which files were parsed again after a close and a new open: a file's
// size decides whether its cached summary is used.
TEST_F(Mailbox, CloseWritesTheCacheAndTheNextOpenReadsOnlyChangedFiles) {
    ASSERT_TRUE(put_message("ann", "B0000001.CNM", "a@far.example", "kept"));
    ASSERT_TRUE(put_message("ann", "B0000002.CNM", "b@far.example", "grows"));
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    refresh_new_mail(mailbox, 0, 0);
    close_mailbox(mailbox, 0);
    ASSERT_TRUE(file_exists(in_box("ann", "newmail.cac")));

    // Same size: the cached summary stands, so the file was not read; a
    // changed size is parsed again.
    ASSERT_TRUE(put_message("ann", "B0000001.CNM", "a@far.example", "KEPT"));
    ASSERT_TRUE(put_message("ann", "B0000002.CNM", "b@far.example", "grown longer"));
    mailbox = open_mailbox("ann", nullptr, 0);
    refresh_new_mail(mailbox, 0, 0);
    std::vector<std::string> listed = subjects(mailbox);
    // Sorted because the order of the list depends on the directory search.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"grown longer", "kept"}));
    close_mailbox(mailbox, 0);
}

// One user's open held up in its slow part (the format registration) must
// not hold up another user's mailbox; a second opener of the held-up mailbox
// waits for it and shares its record.
TEST_F(Mailbox, SlowOpenHoldsUpOnlyItsOwnMailbox) {
    // Opened before the registry is locked, so Bob's record already exists when he is opened again
    // during the stall.
    mailbox_record* bob = open_mailbox("bob", nullptr, 0);
    ASSERT_NE(bob, nullptr);
    // From here until the unlock, an open that has to register formats cannot finish.
    lock_format_registry();
    // The threads write these while the main thread reads them, hence atomics.
    std::atomic<mailbox_record*> first{nullptr}, second{nullptr};
    std::atomic<int> done{0};
    std::thread opener([&] {
        first = open_mailbox("ann", nullptr, 0);
        ++done;
    });
    // Gives the first thread time to get into its open before the follower asks for the same
    // mailbox.
    Sleep(200);
    std::thread follower([&] {
        second = open_mailbox("ann", nullptr, 0);
        ++done;
    });
    Sleep(200);
    // Bob's mailbox opens again at once, even while Ann's open is stuck.
    std::atomic<mailbox_record*> again{nullptr};
    std::thread other([&] { again = open_mailbox("bob", nullptr, 0); });
    // Polls for up to 2 seconds instead of joining. If Bob's open were stuck as well, a join here
    // would never return, because the unlock comes later.
    for (int i = 0; i < 40 && !again.load(); ++i) Sleep(50);
    EXPECT_EQ(again.load(), bob);
    EXPECT_EQ(done.load(), 0);
    // Has to come before the joins, as the opener needs the registry and the follower waits for
    // the opener.
    unlock_format_registry();
    other.join();
    // Gives back one of Bob's two references; the other is closed at the end.
    close_mailbox(bob, 0);
    opener.join();
    follower.join();
    ASSERT_NE(first.load(), nullptr);
    EXPECT_EQ(first.load(), second.load());
    EXPECT_EQ(get_use_count(first, nullptr), 2);
    // The two threads hold one reference each to the same record, so it is closed twice.
    close_mailbox(first, 0);
    close_mailbox(first, 0);
    close_mailbox(bob, 0);
}

}  // namespace
