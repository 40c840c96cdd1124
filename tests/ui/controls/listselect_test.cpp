// The list-select control through real windows: a host window answers
// LDU_SETUP and records the notifications; the test clicks, types and reads
// back the list's marks.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "mailcore/ui/controls/listselect.h"
#include "tests/ui/support/window_bench.h"

using uibench::CurrentMark;
using uibench::kCtrl;
using uibench::kShift;
using uibench::ListHost;
using uibench::Selected;

namespace {

// Each test sets up a host window, fills a linked list, creates the control over it and feeds it
// keys or mouse events. The outcome is read from three places: the flags in the list's nodes, the
// control's own state and the notices the host recorded. The list is filled before the control is
// created, because the control settles its first selection at that time. Items and rows are
// counted from 1.
constexpr int kLine = 16;

// Owns both the strings and the list whose nodes point at their characters. The strings must
// therefore stay where they are once the nodes are appended.
struct TextList {
    list_header list{};
    std::vector<std::string> texts;
    explicit TextList(int count, const char* stem = "item ") {
        dlist_init(&list, 0, LIST_KEEP_POINTER, 0);
        texts.reserve(count);
        for (int i = 1; i <= count; ++i) texts.push_back(stem + std::to_string(i));
        for (auto& t : texts) dlist_append(&list, t.c_str(), 0);
    }
    explicit TextList(const std::vector<const char*>& items) {
        dlist_init(&list, 0, LIST_KEEP_POINTER, 0);
        for (const char* t : items) texts.push_back(t);
        // A second loop, because a growing vector moves its strings, and a short string carries
        // its characters with it. Pointers taken during the first loop could be left dangling.
        for (auto& t : texts) dlist_append(&list, t.c_str(), 0);
    }
    ~TextList() { dlist_clear(&list); }
};

// The control keeps the pointer to its state in the window's extra bytes at offset 0, so this
// works only while the window exists.
listselect_state* State(HWND list) { return reinterpret_cast<listselect_state*>(GetWindowLongPtrA(list, 0)); }

// A host with a list of 10 visible rows of kLine pixels.
HWND MakeList(ListHost& host, list_header* list, uint32_t style) {
    // Starts from an empty setup so that nothing is left from earlier use. All fields must be set
    // before CreateList, as the control asks the host for them while it is being created.
    host.setup = listselect_setup{};
    host.setup.list = list;
    host.setup.line_height = kLine;
    host.setup.style = style;
    return host.CreateList(10, 10, 200, 10 * kLine);
}

void ClickRow(ListHost& host, HWND list, int ordinal, unsigned modifiers = uibench::kNone) {
    POINT at = host.RowPoint(list, ordinal);
    // A negative y means that the item has no visible row. The assertion leaves only this
    // function, so the calling test goes on after the failure.
    ASSERT_GE(at.y, 0) << "item " << ordinal << " is not in view";
    uibench::Click(list, at.x, at.y, modifiers);
}

// Gives the reported codes in order of arrival. A typed character comes as its own code and other
// keys as the virtual key times 256, so VK_DOWN, which is 40, comes as 10240.
std::vector<WPARAM> Chars(const ListHost& host) {
    std::vector<WPARAM> codes;
    for (auto& n : host.NoticesOf(LDU_CHAR)) codes.push_back(n.wparam);
    return codes;
}

TEST(ListSelectSetup, ParentWithoutListGivesAnInertControl) {
    ListHost host;
    TextList items(3);
    HWND list = MakeList(host, nullptr, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(host.NoticesOf(LDU_SETUP).size(), 1u);
    // A control created without a list does not take one later either: the message answers 0 and
    // the keys and clicks that follow change nothing.
    EXPECT_EQ(SendMessageA(list, LDU_SET_LIST, 0, reinterpret_cast<LPARAM>(&items.list)), 0);
    uibench::Key(list, VK_DOWN);
    uibench::Click(list, 20, kLine / 2);
    EXPECT_TRUE(Selected(&items.list).empty());
    EXPECT_EQ(State(list)->list, nullptr);
    EXPECT_TRUE(host.NoticesOf(LDU_SELCHANGE).empty());
}

TEST(ListSelectSetup, FirstItemIsSelectedWhenNoneIs) {
    struct Case {
        int count;
        int preselected;  // 0 = none
        std::vector<int> selected;
    };
    // With three items and none selected, item 1 is chosen; an item selected beforehand is kept;
    // an empty list stays without a selection.
    for (const Case& c : std::vector<Case>{{3, 0, {1}}, {3, 2, {2}}, {0, 0, {}}}) {
        ListHost host;
        TextList items(c.count);
        if (c.preselected) dlist_at(&items.list, c.preselected)->flags |= LDN_SELECTED;
        HWND list = MakeList(host, &items.list, 0);
        EXPECT_EQ(Selected(&items.list), c.selected) << c.count << " items, " << c.preselected << " selected";
        EXPECT_EQ(State(list)->visible_lines, 10);
    }
}

TEST(ListSelectSelect, NullNodeSelectsTheLastItemAndScrollsItIntoView) {
    ListHost host;
    TextList items(1000);
    HWND list = MakeList(host, &items.list, 0);
    EXPECT_EQ(SendMessageA(list, LDU_SELECT, LDU_SELECT_ONLY, 0), 1);
    EXPECT_EQ(Selected(&items.list), std::vector<int>{1000});
    EXPECT_EQ(State(list)->current, 1000);
    // Item 1000 is brought to the last of the 10 rows, so the first row shows 1000 - 10 + 1 = 991.
    EXPECT_EQ(State(list)->top, 991);
    // A node of another list is refused.
    TextList other(2);
    EXPECT_EQ(SendMessageA(list, LDU_SELECT, 0, reinterpret_cast<LPARAM>(other.list.first)), 0);
    EXPECT_EQ(Selected(&items.list), std::vector<int>{1000});
    // Back at the top with the first node.
    SendMessageA(list, LDU_SELECT, LDU_SELECT_ONLY, reinterpret_cast<LPARAM>(items.list.first));
    EXPECT_EQ(State(list)->top, 1);
    EXPECT_EQ(Selected(&items.list), std::vector<int>{1});
}

TEST(ListSelectKeys, MovesSelectAndReport) {
    // One row of the table: a key and what must hold after it. The steps share one list, so each
    // starts where the one before ended, and their order matters. The second VK_NEXT starts at
    // item 10 in the last row, which makes 10 the top row and 19 the new last one.
    struct Step {
        int key;
        unsigned modifiers;
        int current;
        int top;
        std::vector<int> selected;
        bool selchange;
    };
    // 30 items, 10 rows, multiple selection.
    const std::vector<Step> steps{
        {VK_DOWN, 0, 2, 1, {2}, true},
        {VK_DOWN, kShift, 3, 1, {2, 3}, false},
        {VK_DOWN, kShift, 4, 1, {2, 3, 4}, false},
        {VK_UP, kCtrl, 3, 1, {2, 3, 4}, false},  // only the mark moves
        {VK_NEXT, 0, 10, 1, {10}, true},          // to the last row in view
        {VK_NEXT, 0, 19, 10, {19}, true},         // from the last row: a page on
        {VK_DOWN, 0, 20, 11, {20}, true},         // one line on
        {VK_PRIOR, 0, 11, 11, {11}, true},        // to the top row
        {VK_PRIOR, 0, 1, 1, {1}, true},           // from the top row: a page back
        {VK_UP, 0, 1, 1, {1}, false},             // no move at the first item
    };
    ListHost host;
    TextList items(30);
    HWND list = MakeList(host, &items.list, LDS_MULTIPLE);
    SetFocus(list);
    uibench::Pump();
    int n = 0;
    for (const Step& s : steps) {
        // Forgets the notices of the step before, and for the first step those from the creation,
        // so that the counts below belong to this key alone.
        host.ClearNotices();
        uibench::Key(list, s.key, s.modifiers);
        SCOPED_TRACE("step " + std::to_string(++n));
        EXPECT_EQ(State(list)->current, s.current);
        EXPECT_EQ(State(list)->top, s.top);
        EXPECT_EQ(CurrentMark(&items.list), s.current);
        EXPECT_EQ(Selected(&items.list), s.selected);
        auto changes = host.NoticesOf(LDU_SELCHANGE);
        // Extending the selection with Shift or moving the mark with Ctrl sends no LDU_SELCHANGE,
        // though the Shift steps do change which items are selected.
        EXPECT_EQ(changes.size(), s.selchange ? 1u : 0u);
        if (s.selchange && !changes.empty()) {
            EXPECT_EQ(changes[0].wparam, static_cast<WPARAM>(s.current));
        }
        // The key is reported even when it moves nothing, as in the last step, where VK_UP at the
        // first item still gives 38 * 256 = 9728.
        EXPECT_EQ(Chars(host), std::vector<WPARAM>{static_cast<WPARAM>(s.key) * 256});
    }
}

TEST(ListSelectKeys, OnlyTheNineKeysAreReportedAndNothingOnAnEmptyList) {
    ListHost host;
    TextList items(3);
    HWND list = MakeList(host, &items.list, 0);
    for (int key : {VK_ESCAPE, VK_DELETE, VK_INSERT, VK_HOME, VK_F5}) uibench::Key(list, key);
    // These are VK_ESCAPE 27, VK_DELETE 46 and VK_INSERT 45, each times 256. VK_HOME and VK_F5
    // leave no trace.
    EXPECT_EQ(Chars(host), (std::vector<WPARAM>{6912, 11776, 11520}));

    ListHost empty_host;
    TextList none(0);
    HWND empty = MakeList(empty_host, &none.list, 0);
    uibench::Key(empty, VK_DOWN);
    // Escape was reported for the filled list above, so its absence here comes from the list being
    // empty.
    uibench::Key(empty, VK_ESCAPE);
    uibench::Type(empty, " ");
    EXPECT_TRUE(Chars(empty_host).empty());
}

TEST(ListSelectKeys, SpaceTogglesInMultipleAndSelectsOnceInSingleSelection) {
    {
        ListHost host;
        TextList items(3);
        HWND list = MakeList(host, &items.list, LDS_MULTIPLE);
        // Item 1 was selected when the control was created, so the first space takes the selection
        // away.
        uibench::Type(list, " ");
        EXPECT_TRUE(Selected(&items.list).empty());
        uibench::Type(list, " x");
        EXPECT_EQ(Selected(&items.list), std::vector<int>{1});
        EXPECT_EQ(Chars(host), (std::vector<WPARAM>{' ', ' ', 'x'}));
        // One notice for each of the two spaces; the "x" is reported as a character but selects
        // nothing.
        EXPECT_EQ(host.NoticesOf(LDU_SELCHANGE).size(), 2u);
    }
    {
        ListHost host;
        TextList items(3);
        HWND list = MakeList(host, &items.list, 0);
        uibench::Type(list, " ");  // already selected: nothing, not reported
        EXPECT_TRUE(Chars(host).empty());
        EXPECT_EQ(Selected(&items.list), std::vector<int>{1});
    }
}

TEST(ListSelectMouse, ClicksSelectByStyle) {
    struct Case {
        const char* what;
        uint32_t style;
        std::vector<std::pair<int, unsigned>> clicks;  // ordinal, modifiers
        std::vector<int> selected;
    };
    const std::vector<Case> cases{
        {"single", 0, {{3, 0}, {5, 0}}, {5}},
        {"multiple toggles", LDS_MULTIPLE, {{3, 0}, {5, 0}, {1, 0}}, {3, 5}},
        {"press: only the clicked", LDS_MULTIPLE | LDS_SELECT_ON_PRESS, {{3, 0}, {5, 0}}, {5}},
        {"press: ctrl adds", LDS_MULTIPLE | LDS_SELECT_ON_PRESS, {{3, 0}, {5, kCtrl}}, {3, 5}},
        {"press: shift ranges", LDS_MULTIPLE | LDS_SELECT_ON_PRESS, {{3, 0}, {6, kShift}}, {3, 4, 5, 6}},
        {"press: a selected item clears all", LDS_MULTIPLE | LDS_SELECT_ON_PRESS, {{3, 0}, {5, kCtrl}, {3, 0}}, {}},
    };
    for (const Case& c : cases) {
        // A fresh host and list for each case, so item 1 starts out selected every time. That is
        // why the toggling case clicks it last: 3 and 5 are added, 1 is removed, and {3, 5}
        // remains.
        ListHost host;
        TextList items(8);
        HWND list = MakeList(host, &items.list, c.style);
        for (auto [ordinal, modifiers] : c.clicks) {
            ClickRow(host, list, ordinal, modifiers);
            Sleep(GetDoubleClickTime() / 10);  // distinct presses on distinct items
        }
        EXPECT_EQ(Selected(&items.list), c.selected) << c.what;
        // The mark follows the last click even when that click takes the selection away, as in the
        // last case.
        EXPECT_EQ(State(list)->current, c.clicks.back().first) << c.what;
        auto changes = host.NoticesOf(LDU_SELCHANGE);
        ASSERT_EQ(changes.size(), c.clicks.size()) << c.what;
        EXPECT_EQ(changes.back().wparam, static_cast<WPARAM>(c.clicks.back().first)) << c.what;
        POINT at = host.RowPoint(list, c.clicks.back().first);
        EXPECT_EQ(listselect_last_event.mouse, MAKELPARAM(at.x, at.y)) << c.what;
        EXPECT_EQ(listselect_last_event.window, list) << c.what;
    }
}

TEST(ListSelectMouse, SecondPressOnTheSameItemOpensIt) {
    ListHost host;
    TextList items(5);
    HWND list = MakeList(host, &items.list, 0);
    POINT at = host.RowPoint(list, 4);
    // The first click selects item 4. The second follows at once on the same item, and so counts
    // as opening it.
    uibench::Click(list, at.x, at.y);
    uibench::Click(list, at.x, at.y);
    auto opens = host.NoticesOf(LDU_OPEN);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(reinterpret_cast<list_node*>(opens[0].lparam), dlist_at(&items.list, 4));
    EXPECT_EQ(Selected(&items.list), std::vector<int>{4});
}

TEST(ListSelectMouse, DropOutsideReportsTheWindowThereAndOnTheListOnlyWithDragScroll) {
    for (bool drag_scroll : {false, true}) {
        ListHost host(400, 240);
        TextList items(5);
        host.drag_cursor = nullptr;  // the cross cursor
        HWND list = MakeList(host, &items.list,
                             LDS_SELECT_ON_PRESS | LDS_DRAG_SOURCE | (drag_scroll ? uint32_t{LDS_DRAG_SCROLL} : 0u));
        // The list ends at x = 210 in the host and this control covers 250 to 350, so the drop
        // point 300, 60 is outside the list and inside the control.
        HWND target = CreateWindowExA(0, "EDIT", "target", WS_CHILD | WS_VISIBLE, 250, 20, 100, 100,
                                      host.window(), nullptr, GetModuleHandleA(nullptr), nullptr);
        POINT from = host.RowPoint(list, 2);
        // Out of the item onto the edit control, and dropped there.
        POINT over{300, 60};
        // Mouse messages carry positions relative to the window that gets them, and the list goes
        // on receiving them during the drag, so the point is converted from the host's coordinates
        // to the list's.
        MapWindowPoints(host.window(), list, &over, 1);
        uibench::LeftPress(list, from.x, from.y);
        // Two rows down is off the pressed item, which turns the press into a drag.
        uibench::MouseMove(list, from.x, from.y + kLine * 2);
        uibench::MouseMove(list, over.x, over.y);
        uibench::LeftRelease(list, over.x, over.y);
        auto drops = host.NoticesOf(LDU_DROP);
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(reinterpret_cast<HWND>(drops[0].wparam), target);
        // The cursor is asked for once in a drag, although the mouse moved twice.
        EXPECT_EQ(host.NoticesOf(LDU_DRAG_CURSOR).size(), 1u);
        EXPECT_TRUE(host.NoticesOf(LDU_SELCHANGE).empty()) << "a drag is no selection";
        // The press itself moved the selection from item 1 to item 2, although no notice was sent
        // for it.
        EXPECT_EQ(Selected(&items.list), std::vector<int>{2});

        // Dropped on the list itself.
        host.ClearNotices();
        // Waits out the double-click time; otherwise this press on the same item could be taken
        // for the second one that opens it.
        Sleep(GetDoubleClickTime() + 50);
        uibench::LeftPress(list, from.x, from.y);
        uibench::MouseMove(list, from.x, from.y + kLine * 2);
        uibench::LeftRelease(list, from.x, from.y + kLine * 2);
        EXPECT_EQ(host.NoticesOf(LDU_DROP).size(), drag_scroll ? 1u : 0u);
    }
}

TEST(ListSelectTypeAhead, RepeatedLetterCyclesAndAPauseStartsAgain) {
    ListHost host;
    TextList items({"Alpha", "Apple", "Bravo", "banana"});
    HWND list = MakeList(host, &items.list, 0);
    std::vector<std::string> found;
    host.on_char = [&](HWND l, WPARAM c) {
        list_node* node = listselect_type_ahead_at(l, static_cast<int>(c), 0);
        found.push_back(node ? static_cast<const char*>(node->data) : "-");
    };
    // No item starts with "aaa", so the repeated letter steps through the items with "a" instead:
    // Alpha, Apple, and round to Alpha again.
    uibench::Type(list, "aaa");
    EXPECT_EQ(found, (std::vector<std::string>{"Alpha", "Apple", "Alpha"}));
    EXPECT_EQ(Selected(&items.list), std::vector<int>{1});
    found.clear();
    // After more than a second the letters typed so far are dropped, so the "B" below starts a new
    // search.
    Sleep(1100);
    uibench::Type(list, "BA");  // a prefix search, without regard to case
    EXPECT_EQ(found, (std::vector<std::string>{"Bravo", "banana"}));
    found.clear();
    uibench::Type(list, "\bz");  // back to "b", then "bz" finds nothing
    // The search starts at the selected item, which still begins with "b".
    EXPECT_EQ(found, (std::vector<std::string>{"banana", "-"}));
    // The search that found nothing leaves the selection on "banana", the last item found.
    EXPECT_EQ(Selected(&items.list), std::vector<int>{4});
}

// A tree of two top-level items whose children the parent inserts when asked.
struct Tree {
    list_header list{};
    // The first two are the top-level items, the next two the children of "Core" and the last two
    // those of "Lists". Expand depends on this order.
    std::vector<std::string> texts{"Core", "Lists", "queue", "threads", "alpha", "beta"};
    Tree() {
        dlist_init(&list, 0, LIST_KEEP_POINTER, 0);
        for (int i : {0, 1}) dlist_append(&list, texts[i].c_str(), 0)->flags |= LDN_HAS_CHILDREN;
    }
    ~Tree() { dlist_clear(&list); }
    LRESULT Expand(list_node* node) {
        int first = node == list.first ? 2 : 4;
        // Taken before anything is inserted, since node->next changes with the first child.
        // Putting both children before this old neighbour keeps their order: "queue", then
        // "threads", then "Lists". The last item has no neighbour, so its children are appended.
        list_node* before = node->next;
        for (int i = first; i < first + 2; ++i) {
            list_node* child = before ? dlist_insert_before(&list, before, texts[i].c_str(), 0)
                                      : dlist_append(&list, texts[i].c_str(), 0);
            // Marks the new node as one level below the top, where the two parents stay at 0.
            listselect_level(child) = 1;
        }
        return 1;
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> shown;
        for (list_node* n = list.first; n; n = n->next) shown.push_back(static_cast<const char*>(n->data));
        return shown;
    }
};

TEST(ListSelectTree, RightExpandsLeftCollapses) {
    ListHost host;
    Tree tree;
    host.expand = [&](list_node* node) { return tree.Expand(node); };
    HWND list = MakeList(host, &tree.list, LDS_TREE);
    uibench::Key(list, VK_RIGHT);
    EXPECT_EQ(tree.Shown(), (std::vector<std::string>{"Core", "queue", "threads", "Lists"}));
    EXPECT_TRUE(tree.list.first->flags & LDN_EXPANDED);
    EXPECT_EQ(Selected(&tree.list), std::vector<int>{2}) << "the first child is selected";
    // Left on a leaf of the first item: it is the list's first, so it stays.
    uibench::Key(list, VK_LEFT);
    EXPECT_EQ(tree.Shown().size(), 4u);
    // Down to "Lists", open it, then Left on its leaf closes it.
    uibench::Key(list, VK_DOWN);
    // Down twice goes from "queue", item 2, past "threads" to "Lists", item 4. Right then opens it
    // and selects its first child, item 5.
    uibench::Key(list, VK_DOWN);
    uibench::Key(list, VK_RIGHT);
    EXPECT_EQ(tree.Shown(), (std::vector<std::string>{"Core", "queue", "threads", "Lists", "alpha", "beta"}));
    EXPECT_EQ(Selected(&tree.list), std::vector<int>{5});
    uibench::Key(list, VK_LEFT);
    EXPECT_EQ(tree.Shown(), (std::vector<std::string>{"Core", "queue", "threads", "Lists"}));
    // Closing from a leaf moves the selection to the parent, as the selected child is removed.
    EXPECT_EQ(Selected(&tree.list), std::vector<int>{4});
    // A refused collapse keeps the children.
    host.collapse_answer = -1;
    // Three steps up lead from "Lists", item 4, to "Core", item 1, so that Left now applies to the
    // open item itself.
    uibench::Key(list, VK_UP);
    uibench::Key(list, VK_UP);
    uibench::Key(list, VK_UP);
    uibench::Key(list, VK_LEFT);
    EXPECT_EQ(tree.Shown().size(), 4u);
    host.collapse_answer = 0;
    uibench::Key(list, VK_LEFT);
    EXPECT_EQ(tree.Shown(), (std::vector<std::string>{"Core", "Lists"}));
    EXPECT_FALSE(tree.list.first->flags & LDN_EXPANDED);
    // One for closing "Lists", one for the refused attempt on "Core" and one for the accepted one.
    // Left on the leaf "queue" asked the parent nothing.
    EXPECT_EQ(host.NoticesOf(LDU_COLLAPSE).size(), 3u);
}

}  // namespace
