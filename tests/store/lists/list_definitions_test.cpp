// The list definitions file and the list table: loading, look-ups, changes
// written back, and the per-list lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/lists/list_definition_file.h"
#include "mailcore/store/lists/list_file_writer.h"
#include "tests/store/lists/list_fixture.h"

using namespace listtest;

namespace {

// Runs the list table against definition files on disk. A test writes LISTS.TOL and starts the
// table from it with load(), then reads lists back by name, position or id, changes them, saves
// them, and starts the table again to see what the file really holds. The table, the settings and
// the list locks belong to the process, not to a test object, so a test begins with its own load()
// and ListSystem empties the table afterwards.
class ListDefinitions : public ListSystem {};

// Copies the addresses into strings while the nodes still exist, then clears the list. The header
// starts zeroed, so a look-up that fills nothing gives an empty vector.
std::vector<std::string> moderators_of(const char* name) {
    list_header moderators{};
    EXPECT_EQ(find_list(nullptr, name, 0, nullptr, nullptr, &moderators), 0);
    std::vector<std::string> out;
    for (list_node* n = moderators.first; n; n = n->next)
        out.emplace_back(static_cast<const char*>(dlist_element(&moderators, n)));
    dlist_clear(&moderators);
    return out;
}

TEST_F(ListDefinitions, KeywordsReadAsTheFileSaysThem) {
    load(fixture("good.tol"));
    ASSERT_EQ(count_lists(0), 2);
    EXPECT_EQ(count_lists(1), 0);
    list_definition staff = list("STAFF");
    EXPECT_STREQ(staff.name, "Staff");
    EXPECT_STREQ(staff.file, "C:\\LISTS\\STAFF.SUB");
    EXPECT_STREQ(staff.title, "Staff");  // a "#" starts a comment, inside quotes too
    EXPECT_STREQ(staff.moderator, "boss@lists.example");
    EXPECT_EQ(staff.moderated, 1);
    EXPECT_EQ(staff.anonymous, 2);
    // PASSWORD_FILE after PASSWORD leaves the file path, marked as a file.
    EXPECT_STREQ(staff.password, "C:\\LISTS\\PW.TXT");
    EXPECT_EQ(staff.password_is_file, 1);
    EXPECT_EQ(staff.list_headers, 3);
    EXPECT_STREQ(staff.digest_name, "STAFF.DIG");
    EXPECT_EQ(staff.fanout, 4);
    EXPECT_EQ(staff.list_id, 250);
    EXPECT_EQ(staff.is_public, 1);  // the default
    EXPECT_EQ(staff.digest_maxsize, 2147483647);
    EXPECT_EQ(staff.digest_maxwait, 24);
    EXPECT_EQ(moderators_of("staff"), (std::vector<std::string>{"boss@lists.example", "Deputy@Lists.Example"}));

    list_definition news = list("news");
    EXPECT_EQ(news.is_public, 0);
    EXPECT_STREQ(news.password, "secret");  // the reverse order leaves the plain password
    EXPECT_EQ(news.password_is_file, 0);
    EXPECT_EQ(news.list_headers, 1);
    EXPECT_EQ(news.confirm_subs, 1);
    EXPECT_EQ(news.list_id, 251);  // numbered after the highest

    // is_moderator counts the moderators equal to the address, ignoring case.
    list_definition asked{};
    EXPECT_EQ(find_list(&asked, "staff", 0, "deputy@lists.example", nullptr, nullptr), 0);
    EXPECT_EQ(asked.is_moderator, 1);
    // With no name, the third argument picks the list by position, counted from 1, so 2 is news.
    EXPECT_EQ(find_list(&asked, nullptr, 2, "someone@else", nullptr, nullptr), 0);
    EXPECT_STREQ(asked.name, "news");
    EXPECT_EQ(asked.is_moderator, 0);
    // This look-up answers 1 for found and 0 for not found, while find_list answers 0 and -1.
    EXPECT_EQ(find_list_by_id(&asked, 250, nullptr), 1);
    EXPECT_STREQ(asked.name, "Staff");
    EXPECT_EQ(find_list_by_id(&asked, 999, nullptr), 0);
}

TEST_F(ListDefinitions, LookUpFailuresSayWhy) {
    load(fixture("good.tol"));
    char error[128];
    EXPECT_EQ(find_list(nullptr, "nosuch", 0, nullptr, error, nullptr), -1);
    EXPECT_STREQ(error, "Unable to find list 'nosuch'.");
    EXPECT_EQ(find_list(nullptr, nullptr, 3, nullptr, error, nullptr), -1);
    EXPECT_STREQ(error, "Unable to find list 3,");
    // The file itself: an entry without FILE is filled but reported.
    write_lists("lonely\n\nnext\n    FILE: x.mlf\n");
    list_definition d{};
    // read_list_definition goes to the file, not the table: lists_startup has not run since
    // write_lists, so the table still holds the lists of good.tol.
    EXPECT_EQ(read_list_definition(&d, "lonely", 0, nullptr, error, nullptr), -1);
    EXPECT_STREQ(error, "List specification error - contact postmaster.");
    EXPECT_STREQ(d.name, "lonely");
    // The faulty entry still takes up position 1 in the file, so next is number 2.
    EXPECT_EQ(read_list_definition(&d, nullptr, 2, nullptr, error, nullptr), 0);
    EXPECT_STREQ(d.file, "x.mlf");
    // Takes the current settings and changes just the path. The entry next was readable a moment
    // ago, so the missing file alone causes the failure below.
    local_mail_settings settings = local_mail_config();
    settings.list_file = dir.file("MISSING.TOL");
    set_local_mail_settings(settings);
    EXPECT_EQ(read_list_definition(&d, "next", 0, nullptr, error, nullptr), -1);
    EXPECT_STREQ(error, "Internal error: unable to find master list file.");
}

TEST_F(ListDefinitions, ABadOrCutEntryCostsOnlyThatList) {
    struct {
        const char* file;
        std::vector<std::string> loaded;
        const char* lost;
    } cases[] = {
        {"one_bad.tol", {"first", "third"}, "broken"},
        {"truncated.tol", {"alpha", "beta"}, "gamma"},
    };
    for (const auto& c : cases) {
        load(fixture(c.file));
        std::vector<std::string> names;
        list_definition d{};
        // Positions in the table run from 1 without gaps, so the walk ends at the first failed
        // look-up. A list that was not loaded takes no number here, unlike in
        // read_list_definition.
        for (int i = 1; find_list(&d, nullptr, i, nullptr, nullptr, nullptr) == 0; ++i) names.emplace_back(d.name);
        EXPECT_EQ(names, c.loaded) << c.file;
        // Numbering rewrote the file: every list is still there, the one the
        // table could not take included, and a second load gives the same.
        std::string text = lists_file();
        for (const std::string& name : c.loaded) EXPECT_NE(text.find("\n" + name + "\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find(c.lost), std::string::npos) << text;
        lists_startup();
        EXPECT_EQ(count_lists(0), static_cast<int>(c.loaded.size())) << c.file;
    }
}

TEST_F(ListDefinitions, ListsWithoutIdsAreNumberedAfterTheHighest) {
    // The highest id, 250, stands in the middle entry, so the whole file has to be read before
    // numbers are given: a gets 251 although it comes before b, and c gets 252.
    load("a\n    FILE: a.mlf\n\nb\n    FILE: b.mlf\n    LIST_ID: 250\n\nc\n    FILE: c.mlf\n");
    EXPECT_EQ(list("a").list_id, 251);
    EXPECT_EQ(list("b").list_id, 250);
    EXPECT_EQ(list("c").list_id, 252);
    // The highest id is now 7, and 7 + 1 = 8 lies below the floor, so the new list gets 100. Ids
    // of the previous load play no part.
    load("only\n    FILE: o.mlf\n    LIST_ID: 7\n\nnew\n    FILE: n.mlf\n");
    EXPECT_EQ(list("new").list_id, 100);  // never below 100
}

TEST_F(ListDefinitions, AddChangeAndDeleteRoundTripThroughTheFile) {
    load(fixture("good.tol"));
    list_definition added{};
    clear_list_definition(&added);
    std::snprintf(added.name, sizeof added.name, "added");
    std::snprintf(added.file, sizeof added.file, "added.mlf");
    std::snprintf(added.title, sizeof added.title, "A new list");
    added.anonymous = 2;
    added.auto_password = 1;
    std::snprintf(added.def_password, sizeof added.def_password, "welcome");
    added.verp_mode = 2;
    added.verp_flags = 6;
    list_header moderators{};
    init_moderator_list(&moderators);
    char moderator[80] = "mod@lists.example";
    dlist_append(&moderators, moderator, 1);
    ASSERT_EQ(store_list_definition(&added, &moderators), 1);
    // The caller's moderators are cleared before save_lists runs, yet the address is expected
    // after the reload, so the table has to keep its own copy.
    dlist_clear(&moderators);

    list_definition news = list("news");
    news.is_public = 1;
    std::snprintf(news.prefix_string, sizeof news.prefix_string, "[news]");
    news.prefixing = 1;
    // A name already in the table is replaced, not added: two lists, plus added, minus Staff,
    // leave the two counted below.
    ASSERT_EQ(store_list_definition(&news, nullptr), 1);
    ASSERT_EQ(delete_list_definition("Staff"), 1);
    EXPECT_EQ(delete_list_definition("Staff"), 0);
    ASSERT_EQ(save_lists(), 1);
    EXPECT_TRUE(testsupport::file_exists(dir.file("LISTS.BAK")));

    lists_startup();
    EXPECT_EQ(count_lists(0), 2);
    EXPECT_NE(find_list(nullptr, "Staff", 0, nullptr, nullptr, nullptr), 0);
    list_definition back = list("added");
    EXPECT_STREQ(back.title, "A new list");
    EXPECT_EQ(back.anonymous, 2);  // written back as T
    EXPECT_EQ(back.auto_password, 1);
    EXPECT_STREQ(back.def_password, "welcome");
    EXPECT_EQ(back.verp_mode, 2);
    EXPECT_EQ(back.verp_flags, 6u);
    EXPECT_STREQ(back.moderator, "mod@lists.example");
    // With Staff gone the highest id is the 251 of news, so the new list gets 252.
    EXPECT_EQ(back.list_id, 252);
    list_definition news_back = list("news");
    EXPECT_EQ(news_back.is_public, 1);
    EXPECT_STREQ(news_back.prefix_string, "[news]");
    EXPECT_EQ(news_back.prefixing, 1);
    EXPECT_STREQ(news_back.password, "secret");
    EXPECT_EQ(news_back.list_id, 251);
    EXPECT_NE(lists_file().find("ANONYMOUS: T"), std::string::npos);
}

TEST_F(ListDefinitions, AFailedWriteSaysSoAndLeavesTheFileAsItWas) {
    load(fixture("one_bad.tol"));
    // Taken after load(), since starting the table can itself rewrite the file when it gives out
    // ids.
    std::string before = lists_file();
    SetFileAttributesA(dir.file("LISTS.TOL").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(save_lists(), 0);
    // The attribute has to come off before TearDown writes LISTS.TOL. EXPECT does not leave the
    // test on failure, so this line is reached.
    SetFileAttributesA(dir.file("LISTS.TOL").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(lists_file(), before);
    EXPECT_EQ(write_list_file(dir.file("NO\\SUCH\\DIR\\LISTS.TOL").c_str()), 0);
}

TEST_F(ListDefinitions, AListLockBelongsToOneThread) {
    load(fixture("good.tol"));
    ASSERT_EQ(lock_list("news", 0), 1);
    EXPECT_EQ(lock_list("NEWS", 0), 1);  // again by its holder: no count
    EXPECT_EQ(lock_list("nosuch", 0), 0);
    std::atomic<int> other_now{-1}, other_waited{-1}, other_unlock{-1};
    DWORD waited_ms = 0;
    std::thread other([&] {
        other_now = lock_list("news", 0);
        ULONGLONG start = GetTickCount64();
        // The second argument is a wait in seconds: 1 has to last at least 1000 ms before the call
        // gives up.
        other_waited = lock_list("news", 1);
        waited_ms = static_cast<DWORD>(GetTickCount64() - start);
        other_unlock = unlock_list("news");
    });
    // The checks wait for the join because waited_ms is a plain variable, written by the other
    // thread.
    other.join();
    EXPECT_EQ(other_now, 0);
    EXPECT_EQ(other_waited, 0);
    EXPECT_GE(waited_ms, 1000u);
    EXPECT_EQ(other_unlock, 0);
    EXPECT_EQ(unlock_list("news"), 1);
    EXPECT_EQ(unlock_list("news"), 1);  // already free
    // A waiting thread gets the list once its holder lets go.
    ASSERT_EQ(lock_list("news", 0), 1);
    std::atomic<int> got{-1};
    std::thread waiter([&] { got = lock_list("news", 30); unlock_list("news"); });
    // Gives the waiter time to reach its wait while the lock is held. If it starts later it finds
    // the lock free and the test still passes.
    Sleep(200);
    EXPECT_EQ(unlock_list("news"), 1);
    waiter.join();
    EXPECT_EQ(got, 1);
}

}  // namespace
