// The instance table at its limit of 2,000,000 entries. Filling it takes a
// handle per call without searching the table, and entries freed anywhere are
// taken again lowest first.
#include <vector>

#include <gtest/gtest.h>

#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/object_interface.h"

namespace {

uint32_t index_of(oif_handle h) { return h & 0x3FFFFF; }

TEST(ObjectCapacity, TableStopsAtItsLimitAndReusesFreedEntriesLowestFirst) {
    ASSERT_EQ(oif_startup(), 1);
    oif_definition plain = definition_record("Plain", "");
    int32_t index = oif_register(&plain);
    ASSERT_GE(index, 0);

    std::vector<oif_handle> handles;
    handles.reserve(2001000);
    oif_handle h = 0;
    int32_t result;
    while ((result = oif_make_handle(index, nullptr, &h)) == OIF_OK) handles.push_back(h);
    EXPECT_EQ(result, OIF_TABLE_FULL);
    // The table grows in blocks of 1,024 and stops at the first size of at
    // least 2,000,000; entry 0 is never handed out.
    EXPECT_EQ(handles.size(), 1954u * 1024u - 1u);
    EXPECT_EQ(index_of(handles.front()), 1u);

    const oif_handle early = handles[5];
    const oif_handle late = handles[1500000];
    ASSERT_EQ(oif_dispose_handle(late), OIF_OK);
    ASSERT_EQ(oif_dispose_handle(early), OIF_OK);
    oif_handle again = 0;
    ASSERT_EQ(oif_make_handle(index, nullptr, &again), OIF_OK);
    EXPECT_EQ(index_of(again), index_of(early));
    EXPECT_EQ(oif_is_valid(early), OIF_INVALID_HANDLE);
    handles[5] = again;
    ASSERT_EQ(oif_make_handle(index, nullptr, &again), OIF_OK);
    EXPECT_EQ(index_of(again), index_of(late));
    handles[1500000] = again;
    EXPECT_EQ(oif_make_handle(index, nullptr, &again), OIF_TABLE_FULL);

    for (oif_handle live : handles) ASSERT_EQ(oif_dispose_handle(live), OIF_OK);
    ASSERT_EQ(oif_make_handle(index, nullptr, &again), OIF_OK);
    EXPECT_EQ(index_of(again), 1u);
    oif_dispose_handle(again);
}

}  // namespace
