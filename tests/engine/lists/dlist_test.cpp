/*
 * Tests the doubly linked list: inserting, removing, numbering and sorting, with the basic changes
 * run in three storage modes. A list is set up by dlist_init, changed, then checked by
 * expect_dense for its links and ordinals and by contents for its values. The numbered calls keep
 * the ordinals at 1, 2, 3 and so on, while the unnumbered ones leave them stale until
 * dlist_renumber. Sorting is tried with an honest comparator and with one that contradicts itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "mailcore/engine/lists/dlist.h"

namespace {

int compare_ints(const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    // Gives 1, 0 or -1. A plain x - y could overflow when the signs differ.
    return (x > y) - (x < y);
}

// Walks forwards and compares each prev with the node just passed, so one walk checks both
// directions. At the end the two locals hold the number of nodes and the last node; for an empty
// list they are 0 and null, which count and last must match.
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
    // With LIST_KEEP_POINTER the nodes refer to these variables themselves, so the variables must
    // live as long as the list has its elements.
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

    // The node holding 30 went from ordinal 3 to 4 when 15 was inserted. Once it is gone, 40 moves
    // up to number 4 and is the node handed back.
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
    // The last argument limits the count; 0, as in the other tests, sets no limit.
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
    // With no neighbour on either side there is nothing to hand back, so null is the answer here
    // although the removal succeeded.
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
    // The list must go on showing 5; with LIST_KEEP_POINTER it would now show 6.
    v = 6;
    EXPECT_EQ(contents(list), std::vector<int>{5});
    dlist_clear(&list);
}

TEST(List, UnnumberedChangesLeaveOtherOrdinalsUntilRenumbered) {
    static int values[] = {10, 20, 30, 40};
    list_header list;
    dlist_init(&list, sizeof(int), LIST_COPY_BLOCK, 0);
    for (int& v : values) dlist_append(&list, &v, 1);  // ordinals 1 2 3 4
    // The list is now 40, 10, 20, 30, 40, and the old nodes keep ordinals 1 to 4.
    list_node* front = dlist_insert_before_unnumbered(&list, list.first, &values[3], 1);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(list.first, front);
    list_node* third = list.first->next->next->next;  // holds 30, still ordinal 3
    EXPECT_EQ(third->ordinal, 3);
    // EXPECT_EQ takes its arguments by reference, so the second list.first->next is read after the
    // removal and means the node holding 20, not the removed one.
    EXPECT_EQ(dlist_remove_unnumbered(&list, list.first->next), list.first->next);  // 10 goes
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(contents(list), (std::vector<int>{40, 20, 30, 40}));
    EXPECT_EQ(third->ordinal, 3);
    EXPECT_EQ(dlist_remove_unnumbered(&list, list.last), third);  // the last one: the one before it
    dlist_renumber(&list);
    expect_dense(list);
    // A null position is refused; it does not mean the end of the list.
    EXPECT_EQ(dlist_insert_before_unnumbered(&list, nullptr, &values[0], 1), nullptr);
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
    // Seeding with the size lets a failing run be repeated.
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

// A comparator that answers at random and checks, as a bounds checker, that
// every element it is handed is one of the list's: a sort that trusted the
// comparator for its bounds would hand it whatever lies beside its array.
struct random_comparator {
    // The sort takes a bare function without a context argument, so what compare needs has to be
    // static. The test sets the bounds and the count for each size, and the seed for each round.
    static std::mt19937 random;
    static const int* lowest;
    static const int* highest;
    static int strays;
    static int compare(const void* a, const void* b) {
        for (const void* element : {a, b}) {
            auto* value = static_cast<const int*>(element);
            // Compares addresses, not values: the list keeps pointers into one vector, so an
            // address outside lowest to highest is no element of it.
            if (value < lowest || value > highest) ++strays;
        }
        // Mostly "a before b": a sort that trusts that answer for its bounds
        // walks off the front of its array.
        unsigned draw = random() % 8;
        return draw < 6 ? -1 : draw == 6 ? 0 : 1;
    }
};
std::mt19937 random_comparator::random;
const int* random_comparator::lowest;
const int* random_comparator::highest;
int random_comparator::strays;

TEST(ListSort, InconsistentComparatorStaysWithinTheList) {
    for (int n : {30, 251, 1000, 20000}) {
        // Must not be resized while the list is in use, as that would move the elements the nodes
        // point to. The values all stay 0, since only addresses matter.
        std::vector<int> values(static_cast<size_t>(n));
        list_header list;
        dlist_init(&list, sizeof(int), LIST_KEEP_POINTER, 0);
        for (int& v : values) dlist_append(&list, &v, 1);
        random_comparator::lowest = values.data();
        random_comparator::highest = values.data() + n - 1;
        random_comparator::strays = 0;
        for (unsigned round = 0; round < 20; ++round) {
            random_comparator::random.seed(static_cast<unsigned>(n) * 100 + round);
            ASSERT_EQ(dlist_sort(&list, random_comparator::compare), 1) << n;
        }
        EXPECT_EQ(random_comparator::strays, 0) << n << " elements";
        // Whatever the order, every element is still there exactly once.
        std::vector<const int*> after;
        for (list_node* node = list.first; node; node = node->next) after.push_back(static_cast<int*>(node->data));
        std::sort(after.begin(), after.end());
        std::vector<const int*> before;
        // Needs no sorting: addresses within a vector already ascend.
        for (const int& v : values) before.push_back(&v);
        EXPECT_EQ(after, before) << n << " elements";
        expect_dense(list);
        dlist_clear(&list);
    }
}

}  // namespace
