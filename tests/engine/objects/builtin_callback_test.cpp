// "_CALLBACK": a client list that forwards calls and owns its clients.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sample_types.h"

namespace {

// Clients record every call in one journal; a client whose tag starts with
// "stop" answers -40.
std::vector<std::string> journal;

// The object's data pointer is the tag text itself, which makes each entry read "tag:method". Only
// the first four characters are compared, so "stopper" answers OIF_STOP_FORWARDING and "first"
// answers OIF_OK.
int32_t OIF_CALL client_do(oif_handle, void* data, const char* method, void*, int32_t, void*, int32_t) {
    const char* tag = static_cast<const char*>(data);
    journal.push_back(std::string(tag) + ":" + method);
    return std::strncmp(tag, "stop", 4) == 0 ? OIF_STOP_FORWARDING : OIF_OK;
}

int32_t OIF_CALL client_set(oif_handle, void* data, const char* name, const void*, int32_t) {
    journal.push_back(std::string(static_cast<const char*>(data)) + ":set " + name);
    return OIF_OK;
}

// An entry here marks the moment the client's last use goes away, which is how the tests tell a
// released client from one merely taken out of a slot.
int32_t OIF_CALL client_dispose(oif_handle, void* data) {
    journal.push_back(std::string(static_cast<const char*>(data)) + ":dispose");
    return OIF_OK;
}

// Every test starts with an empty list. The journal is shared by all tests in the file, so SetUp
// clears it or entries from an earlier test would spoil the comparisons.
class CallbackList : public ::testing::Test {
protected:
    void SetUp() override {
        register_sample_types();
        journal.clear();
        ASSERT_EQ(oif_new("_CALLBACK", nullptr, &list_, 0), OIF_OK);
    }
    void TearDown() override { oif_dispose_handle(list_); }

    // The tag pointer becomes the client's data and the callbacks read it back later, so the text
    // must outlive the client. The tests pass string literals for that reason.
    oif_handle client(const char* tag) {
        oif_handle h = 0;
        EXPECT_EQ(oif_create_lightweight_object(&h, const_cast<char*>(tag), "CLIENT", nullptr, client_set, client_do,
                                                client_dispose),
                  OIF_OK);
        return h;
    }
    // After a successful add the list owns the client's use. The returned handle is only for
    // comparing and naming the client, and the tests do not dispose it while the list holds it.
    oif_handle add(const char* tag) {
        oif_handle h = client(tag);
        EXPECT_EQ(oif_do_method(list_, "_AddClient", &h, sizeof h, nullptr, 0), OIF_OK);
        return h;
    }
    // Folds both outcomes into one value: the client's handle, or the error code cast to a handle.
    // Expected error codes must therefore be cast the same way before comparing.
    oif_handle slot(int32_t i) {
        oif_handle h = 0;
        int32_t r = oif_get_nth_attribute(list_, "_clients", i, &h, sizeof h);
        return r == OIF_OK ? h : static_cast<oif_handle>(r);
    }

    oif_handle list_ = 0;
};

TEST_F(CallbackList, RemovedClientsLeaveASlotThatTheNextAddFills) {
    oif_handle one = add("one");
    oif_handle two = add("two");
    oif_handle three = add("three");
    ASSERT_EQ(oif_do_method(list_, "_RemoveClient", &two, sizeof two, nullptr, 0), OIF_OK);
    // Removal first sends "_shutdown" and then releases the list's use. That was the only use, so
    // the dispose callback follows at once and the handle stops being valid.
    EXPECT_EQ(journal, (std::vector<std::string>{"two:_shutdown", "two:dispose"}));
    EXPECT_EQ(oif_is_valid(two), OIF_INVALID_HANDLE);
    EXPECT_EQ(slot(1), static_cast<oif_handle>(OIF_EMPTY_SLOT));

    // The clients at 0 and 2 keep their index while the new one goes into the gap at 1, so an
    // index stays usable across a removal.
    oif_handle four = add("four");
    EXPECT_EQ(slot(0), one);
    EXPECT_EQ(slot(1), four);
    EXPECT_EQ(slot(2), three);
    EXPECT_EQ(slot(3), static_cast<oif_handle>(OIF_INDEX_OUT_OF_RANGE));  // the count stayed at 3

    oif_handle bad = 0;
    // A zero handle and a size of 2, too short for a handle, are both turned away with the same
    // code.
    EXPECT_EQ(oif_do_method(list_, "_AddClient", &bad, sizeof bad, nullptr, 0), OIF_BAD_ARGUMENT);
    EXPECT_EQ(oif_do_method(list_, "_AddClient", &one, 2, nullptr, 0), OIF_BAD_ARGUMENT);
}

TEST_F(CallbackList, ForwardedCallsStopAtAClientAnsweringStop) {
    add("first");
    add("stopper");
    add("last");
    // The call's result is the stopping client's own answer, and "last" never sees the method.
    EXPECT_EQ(oif_do_method(list_, "Notify", nullptr, 0, nullptr, 0), OIF_STOP_FORWARDING);
    EXPECT_EQ(journal, (std::vector<std::string>{"first:Notify", "stopper:Notify"}));

    journal.clear();
    // The same three clients are all reached here because client_set answers OIF_OK whatever the
    // tag, including for "stopper".
    EXPECT_EQ(oif_set_attribute_int(list_, "Colour", 3), OIF_OK);
    EXPECT_EQ(journal, (std::vector<std::string>{"first:set Colour", "stopper:set Colour", "last:set Colour"}));
}

TEST_F(CallbackList, ClientsAreReachedOnlyThroughTheIndexedForm) {
    oif_handle one = add("one");
    oif_handle spare = client("spare");
    oif_handle scratch = 0;
    // The calls run while the array is being filled, in the order written, and the loop only
    // compares the stored results. The list holds one client, so index 1 is already out of range.
    struct {
        const char* what;
        int32_t result, expected;
    } cases[] = {
        {"plain get", oif_get_attribute(list_, "_clients", &scratch, 4), OIF_WRONG_ATTRIBUTE_FORM},
        {"plain set", oif_set_attribute_int(list_, "_clients", 1), OIF_WRONG_ATTRIBUTE_FORM},
        {"other nth get", oif_get_nth_attribute(list_, "Other", 0, &scratch, 4), OIF_NO_ATTRIBUTE},
        {"other nth set", oif_set_nth_attribute_int(list_, "Other", 0, 1), OIF_WRONG_ATTRIBUTE_FORM},
        {"small buffer", oif_get_nth_attribute(list_, "_clients", 0, &scratch, 2), OIF_BUFFER_TOO_SMALL},
        {"beyond count", oif_set_nth_attribute(list_, "_clients", 1, &spare, 4), OIF_INDEX_OUT_OF_RANGE},
        {"negative", oif_get_nth_attribute(list_, "_clients", -1, &scratch, 4), OIF_INDEX_OUT_OF_RANGE},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;

    // This swaps ownership along with the slot: the list now holds spare, and the use of one falls
    // back to the test, which has to dispose it at the end.
    EXPECT_EQ(oif_set_nth_attribute(list_, "_clients", 0, &spare, 4), OIF_OK);
    EXPECT_EQ(slot(0), spare);
    EXPECT_EQ(oif_is_valid(one), OIF_OK);  // replaced, not released
    oif_attribute_info info;
    ASSERT_EQ(oif_get_attribute_info(list_, "_clients", &info), OIF_OK);
    EXPECT_EQ(info.type, 6u);
    oif_dispose_handle(one);
}

TEST_F(CallbackList, ScanHandsOutEachClientWithAUseAdded) {
    oif_context context = 0;
    oif_handle item = 0;
    EXPECT_EQ(oif_scan_first(list_, &item, &context), OIF_NO_MORE_ITEMS);
    oif_handle one = add("one");
    oif_handle two = add("two");
    oif_handle three = add("three");
    oif_do_method(list_, "_RemoveClient", &two, sizeof two, nullptr, 0);

    std::vector<int32_t> results;
    std::vector<oif_handle> items;
    int32_t r = oif_scan_first(list_, &item, &context);
    // The loop runs until OIF_NO_MORE_ITEMS rather than while the result is OIF_OK, because the
    // gap left by "two" is reported as OIF_EMPTY_SLOT in mid-scan. Stopping there would miss
    // "three".
    for (; r != OIF_NO_MORE_ITEMS; r = oif_scan_next(list_, &item, &context)) {
        results.push_back(r);
        if (r == OIF_OK) items.push_back(item);
    }
    EXPECT_EQ(results, (std::vector<int32_t>{OIF_OK, OIF_EMPTY_SLOT, OIF_OK}));
    EXPECT_EQ(items, (std::vector<oif_handle>{one, three}));
    EXPECT_EQ(oif_end_scan(list_, &context), OIF_OK);
    EXPECT_EQ(oif_scan_last(list_, &item, &context), OIF_NOT_IMPLEMENTED);

    // The scan's uses are released by the scanner; the list still owns one.
    for (oif_handle h : items) EXPECT_EQ(oif_dispose_handle(h), OIF_OK);
    // Drops the entries from the removal of "two", so that what follows shows the list's own
    // disposal alone.
    journal.clear();
    oif_dispose_handle(list_);
    // Keeps TearDown from disposing the same list handle a second time.
    list_ = 0;
    // Clients go in slot order, and each is shut down and disposed before the next is touched.
    EXPECT_EQ(journal, (std::vector<std::string>{"one:_shutdown", "one:dispose", "three:_shutdown", "three:dispose"}));
    EXPECT_EQ(oif_is_valid(one), OIF_INVALID_HANDLE);
}

}  // namespace
