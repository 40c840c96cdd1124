// A worker thread changes the shown list under the lock the list was given
// (LDU_SET_LOCK) while the GUI thread repaints and scrolls it in a loop:
// every row painted must be a live item at its true position.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "mailcore/ui/controls/listselect.h"
#include "tests/ui/support/window_bench.h"

namespace {

constexpr uint32_t kLive = 0x4C495645;  // "LIVE"
constexpr uint32_t kDead = 0xDEADDEAD;
constexpr int kLine = 14;

struct Item {
    uint32_t magic;
    int number;  // items are numbered in the order they were appended
};

struct Checker {
    HWND list = nullptr;
    list_header* items = nullptr;
    std::atomic<int> rows{0}, dead{0}, misplaced{0};
};

// Runs inside the list's lock: the list cannot change while a row paints.
void checking_painter(list_node* node, HDC dc, RECT* rectangle, int selected, LONG_PTR value) {
    auto* checker = reinterpret_cast<Checker*>(value);
    FillRect(dc, rectangle, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (!node) return;
    ++checker->rows;
    const auto* item = static_cast<const Item*>(node->data);
    if (item->magic != kLive) {
        ++checker->dead;
        return;
    }
    auto* state = reinterpret_cast<listselect_state*>(GetWindowLongPtrA(checker->list, 0));
    const int position = state->top + rectangle->top / kLine;
    const auto* first = static_cast<const Item*>(checker->items->first->data);
    if (item->number != first->number + position - 1) ++checker->misplaced;
    char text[32];
    int length = wsprintfA(text, "item %d", item->number);
    TextOutA(dc, rectangle->left + 2, rectangle->top, text, length);
}

TEST(ListSelectLock, WorkerAppendsAndRemovesWhileTheWindowRepaints) {
    uibench::ListHost host(300, 300);
    list_header items{};
    dlist_init(&items, sizeof(Item), LIST_COPY_BLOCK, 0);
    int next = 1;
    for (; next <= 300; ++next) {
        Item item{kLive, next};
        dlist_append(&items, &item, 0);
    }
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    Checker checker;
    checker.items = &items;
    host.setup.list = &items;
    host.setup.line_height = kLine;
    host.setup.painter = checking_painter;
    host.setup.painter_value = reinterpret_cast<LONG_PTR>(&checker);
    HWND list = host.CreateList(0, 0, 280, 20 * kLine);
    checker.list = list;
    SendMessageA(list, LDU_SET_LOCK, 0, reinterpret_cast<LPARAM>(&lock));

    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int round = 0; round < 3000; ++round) {
            EnterCriticalSection(&lock);
            Item fresh{kLive, next++};
            dlist_append(&items, &fresh, 0);
            // Keep between 250 and 350 items; the removed one is marked dead
            // first, so a painter that reached it through a stale pointer
            // would see it before the memory is reused.
            if (items.count > 350 || (round % 3 == 0 && items.count > 250)) {
                for (int k = 0; k < 2 && items.count > 250; ++k) {
                    static_cast<Item*>(items.first->data)->magic = kDead;
                    dlist_remove(&items, items.first);
                }
            }
            LeaveCriticalSection(&lock);
            // As a console does: a refresh after a few lines, not after each.
            if (round % 10 == 0) {
                PostMessageA(list, LDU_REFRESH, 0, 0);
                Sleep(1);
            }
        }
        done = true;
    });
    int loops = 0;
    while (!done) {
        ++loops;
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        // Scroll about, as a user would while lines arrive.
        SendMessageA(list, WM_VSCROLL, loops % 7 == 0 ? SB_TOP : (loops % 5 == 0 ? SB_BOTTOM : SB_LINEDOWN), 0);
        if (loops % 11 == 0) SendMessageA(list, WM_KEYDOWN, VK_NEXT, 1);
        // A bounded number of the waiting refreshes: the loop must go on
        // repainting while the worker is still at work.
        MSG message;
        for (int i = 0; i < 20 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageA(&message);
    }
    worker.join();
    uibench::Pump();
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

    EXPECT_GT(loops, 3) << "repaints while the worker ran";
    EXPECT_GT(checker.rows.load(), 1000);
    EXPECT_EQ(checker.dead.load(), 0) << "rows painted from removed items";
    EXPECT_EQ(checker.misplaced.load(), 0) << "rows painted at the wrong position";
    auto* state = reinterpret_cast<listselect_state*>(GetWindowLongPtrA(list, 0));
    EXPECT_LE(state->top, items.count);
    EXPECT_LE(state->current, items.count);

    DestroyWindow(list);
    dlist_clear(&items);
    DeleteCriticalSection(&lock);
}

}  // namespace
