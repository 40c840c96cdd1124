// Painting a long list costs the same at its end as at its start: the rows
// in view are found from the top row by following the list, never by
// walking from the list's head for each row. The test cuts the forward
// chain right after the head while the view shows the end; a paint that
// walked from the head would find no nodes there.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "mailcore/ui/controls/listselect.h"
#include "tests/ui/support/window_bench.h"

namespace {

constexpr int kLine = 16;
constexpr int kRows = 10;
constexpr int kItems = 1000;

void record_row(list_node* node, HDC, RECT*, int, LONG_PTR painted) {
    reinterpret_cast<std::vector<list_node*>*>(painted)->push_back(node);
}

TEST(ListSelectPaint, RowsAtTheEndAreFoundWithoutWalkingFromTheHead) {
    list_header list{};
    dlist_init(&list, 0, LIST_KEEP_POINTER, 0);
    for (int i = 1; i <= kItems; ++i) dlist_append(&list, "item", 0);
    std::vector<list_node*> painted;
    uibench::ListHost host;
    host.setup = listselect_setup{};
    host.setup.list = &list;
    host.setup.line_height = kLine;
    host.setup.painter = record_row;
    host.setup.painter_value = reinterpret_cast<LONG_PTR>(&painted);
    HWND window = host.CreateList(10, 10, 200, kRows * kLine);
    ASSERT_NE(window, nullptr);
    SendMessageA(window, LDU_SELECT, LDU_SELECT_ONLY, 0);  // the last item, scrolled into view

    list_node* second = list.first->next;
    list.first->next = nullptr;
    painted.clear();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, kRows * kLine);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    list.first->next = second;

    std::vector<list_node*> expected;
    list_node* node = list.last;
    for (int i = 0; i < kRows; ++i, node = node->prev) expected.insert(expected.begin(), node);
    EXPECT_EQ(painted, expected);
    DestroyWindow(window);
    dlist_clear(&list);
}

}  // namespace
