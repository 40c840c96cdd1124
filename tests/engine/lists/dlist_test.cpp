#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "mailcore/engine/lists/dlist.h"

namespace {

int compare_ints(const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return (x > y) - (x < y);
}

void expect_dense(const list_header& list) {
    int expected = 0;
    const list_node* prev = nullptr;
    for (list_node* n = list.first; n; n = n->next) {
        EXPECT_EQ(n->ordinal, ++expected);
        EXPECT_EQ(n->prev, prev);
        prev = n;
    }
    EXPECT_EQ(list.count, expected);
    EXPECT_EQ(list.last, prev);
}

std::vector<int> contents(const list_header& list) {
    std::vector<int> out;
    for (list_node* n = list.first; n; n = n->next) {
        out.push_back(*static_cast<int*>(dlist_element(&list, n)));
    }
    return out;
}

class ListModes : public testing::TestWithParam<int> {};

TEST_P(ListModes, InsertRemoveKeepOrdinalsDense) {
    static int values[] = {10, 20, 30, 40};
    list_header list;
    dlist_init(&list, sizeof(int), GetParam(), 0);
    for (int& v : values) ASSERT_NE(dlist_append(&list, &v, 1), nullptr);
    list_node* third = dlist_at(&list, 3);
    int fifteen = 15;
    list_node* inserted = dlist_insert_before(&list, dlist_at(&list, 2), &fifteen, 1);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->ordinal, 2);
    EXPECT_EQ(contents(list), (std::vector<int>{10, 15, 20, 30, 40}));
    expect_dense(list);

    list_node* following = dlist_remove(&list, third);
    EXPECT_EQ(following, dlist_at(&list, 4));
    expect_dense(list);
    EXPECT_EQ(contents(list), (std::vector<int>{10, 15, 20, 40}));

    // Removing the last node hands back the one before it.
    list_node* before_last = list.last->prev;
    EXPECT_EQ(dlist_remove(&list, list.last), before_last);
    expect_dense(list);
    dlist_clear(&list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.mode, GetParam());
}

INSTANTIATE_TEST_SUITE_P(AllModes, ListModes,
                         testing::Values(LIST_KEEP_POINTER, LIST_COPY_BLOCK, LIST_COPY_INLINE));

TEST(List, MaximumCountRefusesTheFourthAppend) {
    list_header list;
    dlist_init(&list, sizeof(int), LIST_COPY_INLINE, 3);
    int v = 1;
    for (int i = 0; i < 3; i++) EXPECT_NE(dlist_append(&list, &v, 1), nullptr);
    EXPECT_EQ(dlist_append(&list, &v, 1), nullptr);
    EXPECT_EQ(dlist_insert_before(&list, list.first, &v, 1), nullptr);
    EXPECT_EQ(list.count, 3);
    dlist_clear(&list);
}

TEST(List, RemovingTheOnlyNodeEmptiesTheList) {
    list_header list;
    dlist_init(&list, sizeof(int), LIST_COPY_BLOCK, 0);
    int v = 7;
    list_node* node = dlist_append(&list, &v, 1);
    EXPECT_EQ(dlist_remove(&list, node), nullptr);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(dlist_remove(&list, nullptr), nullptr);
}

TEST(List, CopyModeKeepsItsOwnCopy) {
    list_header list;
    dlist_init(&list, sizeof(int), LIST_COPY_BLOCK, 0);
    int v = 5;
    dlist_append(&list, &v, 1);
    v = 6;
    EXPECT_EQ(contents(list), std::vector<int>{5});
    dlist_clear(&list);
}

TEST(List, SortRefusesInlineAndEmptyLists) {
    list_header list;
    dlist_init(&list, sizeof(int), LIST_COPY_INLINE, 0);
    int a = 2, b = 1;
    dlist_append(&list, &a, 1);
    dlist_append(&list, &b, 1);
    EXPECT_EQ(dlist_sort(&list, compare_ints), 0);
    EXPECT_EQ(contents(list), (std::vector<int>{2, 1}));
    dlist_clear(&list);
    dlist_init(&list, sizeof(int), LIST_KEEP_POINTER, 0);
    EXPECT_EQ(dlist_sort(&list, compare_ints), 0);
}

class ListSortSizes : public testing::TestWithParam<int> {};

TEST_P(ListSortSizes, SortsAscendingAndKeepsNodes) {
    const int n = GetParam();
    list_header list;
    dlist_init(&list, sizeof(int), LIST_COPY_BLOCK, 0);
    std::srand(n);
    std::vector<int> expected;
    for (int i = 0; i < n; i++) {
        int v = std::rand() % 1000;
        expected.push_back(v);
        dlist_append(&list, &v, 1);
    }
    list_node* first = list.first;
    ASSERT_EQ(dlist_sort(&list, compare_ints), 1);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents(list), expected);
    EXPECT_EQ(list.first, first);  // node identities stay where they were
    expect_dense(list);
    dlist_clear(&list);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ListSortSizes, testing::Values(1, 2, 250, 300, 20000));

}  // namespace
