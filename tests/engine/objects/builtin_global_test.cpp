// "_global" and "_global_item": scanning and searching the definitions, and
// creating instances through an item.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sample_types.h"

namespace {

// Each test gets its own container handle, but the definitions behind it belong to the whole
// process. Whatever other tests have registered shows up here too, so exact lists can be expected
// only for the sample types.
class GlobalContainer : public ::testing::Test {
protected:
    void SetUp() override {
        register_sample_types();
        ASSERT_EQ(oif_new("_global", nullptr, &global_, 0), OIF_OK);
    }
    void TearDown() override { oif_dispose_handle(global_); }

    // Names of the items a walk visits; each item is released after use.
    template <typename First, typename Next>
    std::vector<std::string> walk(First first, Next next, int32_t* end_result = nullptr) {
        std::vector<std::string> names;
        // The context starts at 0, is set by the first call and carries the position from there
        // on. It has to, since each item is released before the next step is taken.
        oif_context context = 0;
        oif_handle item = 0;
        int32_t r = first(&item, &context);
        // The walk ends on the first result that is not OIF_OK. That code is handed to the caller,
        // who can then tell a normal end from a failure.
        for (; r == OIF_OK; r = next(&item, &context)) {
            names.push_back(text_attribute(item, "NAME"));
            EXPECT_EQ(oif_dispose_handle(item), OIF_OK);
        }
        if (end_result) *end_result = r;
        // A walk that never began leaves no context to end. One that did must be ended here even
        // after running out of items, for searches as well as scans.
        if (context) {
            EXPECT_EQ(oif_end_scan(global_, &context), OIF_OK);
        }
        return names;
    }
    // Runs a query through walk, so its items are released and its context ended in the same way
    // as for a scan.
    std::vector<std::string> search(const char* query, int32_t* end_result = nullptr) {
        return walk([&](oif_handle* item, oif_context* c) { return oif_search_first_str(global_, query, item, c); },
                    [&](oif_handle* item, oif_context* c) { return oif_search_next(global_, item, c); }, end_result);
    }

    oif_handle global_ = 0;
};

TEST_F(GlobalContainer, ScanListsTheDefinitionsInIndexOrderWithoutLightweightOnes) {
    // Kept alive during both walks so that its definition is there to be skipped. The check for
    // empty names below is what guards against it turning up.
    oif_handle light = 0;
    ASSERT_EQ(oif_create_lightweight_object(&light, nullptr, "LIGHT", nullptr, nullptr, nullptr, nullptr), OIF_OK);
    int32_t end = 0;
    auto names = walk([&](oif_handle* i, oif_context* c) { return oif_scan_first(global_, i, c); },
                      [&](oif_handle* i, oif_context* c) { return oif_scan_next(global_, i, c); }, &end);
    EXPECT_EQ(end, OIF_NO_MORE_ITEMS);
    // Only the first eight names are fixed by registration order. More definitions may follow
    // them, depending on which tests ran before.
    ASSERT_GE(names.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8),
              (std::vector<std::string>{"_global", "_global_item", "_CALLBACK", "_FILE", "Book", "Shelf", "Layer",
                                        "LayerBase"}));
    for (const auto& name : names) EXPECT_FALSE(name.empty());

    auto backwards = walk([&](oif_handle* i, oif_context* c) { return oif_scan_last(global_, i, c); },
                          [&](oif_handle* i, oif_context* c) { return oif_scan_prev(global_, i, c); }, &end);
    EXPECT_EQ(end, OIF_NO_MORE_ITEMS);
    // With nine names going forward, the walk back gives eight: it starts at the last definition
    // and ends with "_global_item".
    ASSERT_EQ(backwards.size(), names.size() - 1);  // walking back stops above "_global"
    EXPECT_EQ(backwards.front(), names.back());
    EXPECT_EQ(backwards.back(), "_global_item");
    oif_dispose_handle(light);
}

TEST_F(GlobalContainer, SearchMatchesNamesAndTypesByAnyTerm) {
    // "=" needs a whole entry of the comma-separated type list and "#" any part of it, so
    // "type#print" finds "PRINTED" but "type=print" does not. Case is ignored, and a comma joins
    // alternatives: "NAME=_FILE, type=layer" gives the file and the three layers. A term without
    // an operator, or with an unknown key, matches nothing and is no error.
    struct {
        const char* query;
        std::vector<std::string> expected;
    } cases[] = {
        {"TYPE=_CONTAINER", {"_global", "_CALLBACK", "Shelf"}},
        {"NAME#item", {"_global_item"}},
        {"name=book", {"Book"}},
        {"type#print", {"Book"}},
        {"type=print", {}},
        {"NAME=_FILE, type=layer", {"_FILE", "Layer", "LayerBase", "QuietLayer"}},
        {"_CONTAINER", {}},
        {"COLOUR=red", {}},
    };
    for (const auto& c : cases) {
        int32_t end = 0;
        auto found = search(c.query, &end);
        // Definitions other tests register later may match as well; compare
        // the ones this fixture knows.
        std::vector<std::string> known;
        // Filtering keeps the order of the hits, so the comparison also checks that a search
        // answers in definition order.
        for (const auto& name : found) {
            for (const char* k : {"_global", "_global_item", "_CALLBACK", "_FILE", "Book", "Shelf", "Layer", "LayerBase", "QuietLayer"}) {
                if (name == k) known.push_back(name);
            }
        }
        EXPECT_EQ(known, c.expected) << c.query;
        EXPECT_EQ(end, OIF_NO_MORE_ITEMS) << c.query;
    }
}

TEST_F(GlobalContainer, TheContainerItselfRefusesChanges) {
    oif_handle item = 0;
    oif_context context = 0;
    EXPECT_EQ(oif_add(global_, nullptr, "x", &item, 0), OIF_REFUSED);
    EXPECT_EQ(oif_set_attribute_int(global_, "x", 1), OIF_REFUSED);
    EXPECT_EQ(oif_do_method(global_, "x", nullptr, 0, nullptr, 0), OIF_NO_METHOD);
    EXPECT_EQ(text_attribute(global_, "_TYPE"), "_CONTAINER,GLOBAL");
    // A context still at 0 is a caller's mistake and is kept apart from OIF_NO_MORE_ITEMS, the
    // normal end of a scan.
    EXPECT_EQ(oif_scan_next(global_, &item, &context), OIF_BAD_ARGUMENT);  // no scan started
    oif_handle out = 0;
    EXPECT_EQ(oif_addto(global_, global_, &out), OIF_NOT_IMPLEMENTED);
}

TEST_F(GlobalContainer, AnItemCreatesInstancesOfItsDefinition) {
    oif_context context = 0;
    oif_handle item = 0;
    ASSERT_EQ(oif_search_first_str(global_, "NAME=Book", &item, &context), OIF_OK);
    // Ending the search early clears the context but not the item, which has a use of its own and
    // is disposed at the end of the test.
    oif_end_search(global_, &context);
    EXPECT_EQ(context, 0);
    // The type text comes back exactly as registered, with its blanks and tab.
    EXPECT_EQ(text_attribute(item, "TYPE"), "RECORD,  PRINTED\t ");
    EXPECT_EQ(oif_get_attribute_int(item, "OFS"), book_index);
    oif_attribute_info info;
    ASSERT_EQ(oif_get_attribute_info(item, "NAME", &info), OIF_OK);
    EXPECT_EQ(info.maximum_size, 30u);
    // The item counts "Book" as 4, without the terminator, whereas "_NAME" on an instance reports
    // 5.
    EXPECT_EQ(info.current_size, 4u);

    oif_handle made = 0;
    static char title[] = "From the catalogue";
    // The output receives the new instance's handle, so 2 bytes are rejected and 4 are needed. The
    // input is passed on as the data for the new instance.
    EXPECT_EQ(oif_do_method(item, "NEW", title, sizeof title, &made, 2), OIF_BAD_ARGUMENT);
    ASSERT_EQ(oif_do_method(item, "NEW", title, sizeof title, &made, 4), OIF_OK);
    EXPECT_EQ(text_attribute(made, "Title"), "From the catalogue");
    oif_dispose_handle(made);
    EXPECT_EQ(oif_do_method(item, "OPEN", nullptr, 0, &made, 4), OIF_NO_METHOD);

    // Pointed at a definition without a new method, NEW fails.
    ASSERT_EQ(oif_set_attribute_int(item, "OFS", silent_layer_index), OIF_OK);
    // "OFS" is the index of the definition the item stands for. Writing it points the item
    // elsewhere, and the name follows at once.
    EXPECT_EQ(text_attribute(item, "NAME"), "QuietLayer");
    EXPECT_EQ(oif_do_method(item, "NEW", nullptr, 0, &made, 4), OIF_FAILED);
    EXPECT_EQ(oif_set_attribute_int(item, "NAME", 1), OIF_REFUSED);
    oif_dispose_handle(item);
}

}  // namespace
