// Containers: adding, walking, deleting, and changes with commit or cancel.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sample_types.h"

namespace {

// Drives container operations on a shelf with three books, then on a loose book and on a _CALLBACK
// list. SetUp adds the books by title and keeps their handles in items_ in that order, so
// items_[1] is "Two", while titles() walks the shelf anew to show what it holds now. A change
// begins with oif_change, which gives the handle to write to, and ends with a commit or cancel
// that names both the item and that handle. Until then the item takes neither a second change nor
// a delete.
class ObjectContainers : public ::testing::Test {
protected:
    void SetUp() override {
        register_sample_types();
        ASSERT_EQ(oif_new("Shelf", nullptr, &shelf_, 0), OIF_OK);
        for (const char* title : {"One", "Two", "Three"}) {
            oif_handle item = 0;
            ASSERT_EQ(oif_add(shelf_, nullptr, title, &item, 0), OIF_OK);
            items_.push_back(item);
        }
    }
    void TearDown() override { oif_dispose_handle(shelf_); }

    std::vector<std::string> titles() {
        std::vector<std::string> seen;
        oif_context context = 0;
        oif_handle item = 0;
        // The context carries the position from one call to the next. The loop ends at the first
        // code other than OIF_OK, and oif_end_scan then runs whatever that code was.
        for (int32_t r = oif_scan_first(shelf_, &item, &context); r == OIF_OK;
             r = oif_scan_next(shelf_, &item, &context)) {
            seen.push_back(text_attribute(item, "Title"));
        }
        oif_end_scan(shelf_, &context);
        return seen;
    }
    oif_handle shelf_ = 0;
    std::vector<oif_handle> items_;
};

TEST_F(ObjectContainers, ItemsAreWalkedInOrderAndKnowTheirContainer) {
    EXPECT_EQ(titles(), (std::vector<std::string>{"One", "Two", "Three"}));
    oif_handle container = 0;
    // The 4 is the size of the buffer, one oif_handle. The handle written there belongs to the
    // caller, who has to dispose it.
    ASSERT_EQ(oif_get_attribute(items_[1], "_CONTAINER", &container, 4), OIF_OK);
    EXPECT_EQ(text_attribute(container, "_NAME"), "Shelf");
    EXPECT_EQ(oif_has_type(container, "_container"), OIF_OK);
    // The container handle is a second view: releasing it leaves the shelf.
    EXPECT_EQ(oif_dispose_handle(container), OIF_OK);
    EXPECT_EQ(titles().size(), 3u);

    oif_handle item = 0;
    // A scan without a place for its context is refused, since the following steps could not find
    // their position.
    EXPECT_EQ(oif_scan_first(shelf_, &item, nullptr), OIF_BAD_ARGUMENT);
    oif_context context = 0;
    EXPECT_EQ(oif_scan_last(shelf_, &item, &context), OIF_NOT_IMPLEMENTED);
}

TEST_F(ObjectContainers, CommitWritesTheChangeBackAndCancelDropsIt) {
    oif_handle item = items_[0];
    oif_handle change = 0;
    ASSERT_EQ(oif_change(item, &change), OIF_OK);
    ASSERT_NE(change, item);  // the shelf hands out a copy
    oif_handle second = 0;
    EXPECT_EQ(oif_change(item, &second), OIF_CHANGE_IN_PROGRESS);
    EXPECT_EQ(oif_delete(item), OIF_CHANGE_IN_PROGRESS);
    oif_set_attribute_str(change, "Title", "Uno");
    // Writes go to the copy, so the item still reads "One" until the commit.
    EXPECT_EQ(text_attribute(item, "Title"), "One");
    ASSERT_EQ(oif_commit_changes(item, change), OIF_OK);
    EXPECT_EQ(text_attribute(item, "Title"), "Uno");
    // The commit also ends the change handle, so it must not be used or disposed afterwards.
    EXPECT_EQ(oif_is_valid(change), OIF_INVALID_HANDLE);

    ASSERT_EQ(oif_change(item, &change), OIF_OK);
    oif_set_attribute_str(change, "Title", "Eins");
    ASSERT_EQ(oif_cancel_changes(item, change), OIF_OK);
    EXPECT_EQ(text_attribute(item, "Title"), "Uno");

    oif_handle other = 0;
    ASSERT_EQ(oif_change(items_[1], &other), OIF_OK);
    // A commit with a bad change handle does not end the change: the cancel on the next line still
    // finds it and succeeds.
    EXPECT_EQ(oif_commit_changes(items_[1], 0), OIF_INVALID_HANDLE);
    EXPECT_EQ(oif_cancel_changes(items_[1], other), OIF_OK);
    EXPECT_EQ(oif_commit_changes(item, item), OIF_NO_CHANGE);  // nothing in progress
}

TEST_F(ObjectContainers, DeletingGoesThroughTheContainerAndKillsTheHandle) {
    // book_disposals runs on across tests, so it is compared with a value taken just before the
    // delete.
    int disposals = book_disposals;
    ASSERT_EQ(oif_delete(items_[1]), OIF_OK);
    EXPECT_EQ(oif_is_valid(items_[1]), OIF_INVALID_HANDLE);
    EXPECT_EQ(book_disposals, disposals);  // the shelf freed the book, no dispose call
    EXPECT_EQ(titles(), (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(oif_delete(items_[1]), OIF_INVALID_HANDLE);
}

TEST_F(ObjectContainers, UnlinkedItemsChangeInPlace) {
    oif_handle loose = new_book("Loose");
    oif_handle change = 0;
    ASSERT_EQ(oif_change(loose, &change), OIF_OK);
    // Without a container there is no copy: the item itself is handed back and writes take effect
    // at once. The change still counts as in progress until it is committed, which is why a second
    // commit finds none.
    EXPECT_EQ(change, loose);
    oif_handle second = 0;
    EXPECT_EQ(oif_change(loose, &second), OIF_CHANGE_IN_PROGRESS);
    EXPECT_EQ(oif_commit_changes(loose, change), OIF_OK);
    EXPECT_EQ(oif_commit_changes(loose, change), OIF_NO_CHANGE);
    EXPECT_EQ(oif_delete(loose), OIF_NOT_IMPLEMENTED);  // a book has no delete method
    EXPECT_EQ(oif_get_attribute(loose, "_CONTAINER", &change, 4), OIF_NO_CONTAINER);

    // Stacked over, it still changes in place, and the change can be
    // committed.
    ASSERT_EQ(oif_override_object(loose, silent_layer_index, nullptr), OIF_OK);
    ASSERT_EQ(oif_change(loose, &change), OIF_OK);
    EXPECT_EQ(change, loose);
    EXPECT_EQ(oif_commit_changes(loose, change), OIF_OK);
    oif_dispose_handle(loose);
}

TEST_F(ObjectContainers, AddtoLinksTheItemToTheNewContainer) {
    oif_handle list = 0;
    ASSERT_EQ(oif_new("_CALLBACK", nullptr, &list, 0), OIF_OK);
    oif_handle loose = new_book("Wanderer");
    // The 123 makes it visible that oif_addto writes to out. It comes back as 0, and loose itself
    // remains the handle to the item.
    oif_handle out = 123;
    EXPECT_EQ(oif_addto(list, loose, nullptr), OIF_BAD_ARGUMENT);
    ASSERT_EQ(oif_addto(list, loose, &out), OIF_OK);
    EXPECT_EQ(out, 0u);
    oif_handle container = 0;
    ASSERT_EQ(oif_get_attribute(loose, "_CONTAINER", &container, 4), OIF_OK);
    EXPECT_EQ(text_attribute(container, "_NAME"), "_CALLBACK");
    oif_dispose_handle(container);

    // Deleting the item goes through the list, which lets go of it.
    int disposals = book_disposals;
    EXPECT_EQ(oif_delete(loose), OIF_OK);
    EXPECT_EQ(oif_is_valid(loose), OIF_INVALID_HANDLE);
    // The count rises by one here, because the list leaves the freeing to the book's own dispose
    // method, whereas the shelf frees its books itself.
    EXPECT_EQ(book_disposals, disposals + 1);
    EXPECT_EQ(oif_get_nth_attribute_int(list, "_clients", 0), 0);
    oif_dispose_handle(list);
}

}  // namespace
