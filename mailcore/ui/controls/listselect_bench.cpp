// Prints what a full repaint of an LDUwin list of 100,000 items costs with
// the view at the top, in the middle and at the end, and what scrolling to
// the end and selecting the last item cost. The rows are found from the
// nearer end of the list, so the top and the end should cost the same.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "mailcore/ui/controls/listselect.h"

namespace {

constexpr int kItems = 100000;
constexpr int kRepaints = 200;

list_header g_items;

LRESULT CALLBACK host_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == LDU_SETUP) {
        auto* setup = reinterpret_cast<listselect_setup*>(lparam);
        setup->list = &g_items;
        setup->style = LDS_BORDER | LDS_MULTIPLE;
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

double milliseconds(const std::chrono::steady_clock::duration& d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Average time of one full repaint, in milliseconds.
double repaint(HWND list) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRepaints; ++i) RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return milliseconds(std::chrono::steady_clock::now() - start) / kRepaints;
}

int top_of(HWND list) { return reinterpret_cast<listselect_state*>(GetWindowLongPtrA(list, 0))->top; }

}  // namespace

int main() {
    HINSTANCE program = GetModuleHandleA(nullptr);
    register_listselect_classes(program);
    WNDCLASSA host_class{};
    host_class.lpfnWndProc = host_proc;
    host_class.hInstance = program;
    host_class.lpszClassName = "ListBenchHost";
    RegisterClassA(&host_class);

    dlist_init(&g_items, 0, LIST_KEEP_POINTER, 0);
    std::vector<std::string> texts;
    texts.reserve(kItems);
    for (int i = 1; i <= kItems; ++i) texts.push_back("queue job " + std::to_string(i) + "  <postmaster@example.org>");
    for (auto& t : texts) dlist_append(&g_items, t.c_str(), 0);

    HWND host = CreateWindowExA(0, "ListBenchHost", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 700,
                                nullptr, nullptr, program, nullptr);
    HWND list = CreateWindowExA(0, "LDUwin", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 480, 640, host,
                                reinterpret_cast<HMENU>(1), program, nullptr);
    auto* state = reinterpret_cast<listselect_state*>(GetWindowLongPtrA(list, 0));
    std::printf("LDUwin, %d items, %d rows in view, average of %d full repaints\n", kItems, state->visible_lines,
                kRepaints);

    repaint(list);  // the first repaints also pay for the fonts and caches of GDI
    const double at_top = repaint(list);
    std::printf("  full repaint at the top (top %d):      %8.3f ms\n", top_of(list), at_top);

    SendMessageA(list, LDU_SELECT, LDU_SELECT_ONLY, reinterpret_cast<LPARAM>(dlist_at(&g_items, kItems / 2)));
    const double in_middle = repaint(list);
    std::printf("  full repaint in the middle (top %d):  %8.3f ms\n", top_of(list), in_middle);

    auto start = std::chrono::steady_clock::now();
    SendMessageA(list, WM_VSCROLL, SB_BOTTOM, 0);
    const double scroll_to_end = milliseconds(std::chrono::steady_clock::now() - start);
    const double at_end = repaint(list);
    std::printf("  full repaint at the end (top %d):  %8.3f ms\n", top_of(list), at_end);
    std::printf("  scrolling to the end (with its repaint):  %8.3f ms\n", scroll_to_end);

    start = std::chrono::steady_clock::now();
    SendMessageA(list, WM_VSCROLL, SB_LINEUP, 0);
    std::printf("  one line up from the end:                 %8.3f ms\n",
                milliseconds(std::chrono::steady_clock::now() - start));
    start = std::chrono::steady_clock::now();
    SendMessageA(list, LDU_SELECT, LDU_SELECT_ONLY, 0);
    std::printf("  selecting the last item (LDU_SELECT 0):   %8.3f ms\n",
                milliseconds(std::chrono::steady_clock::now() - start));
    SendMessageA(list, WM_VSCROLL, SB_TOP, 0);
    const double top_again = repaint(list);
    std::printf("  full repaint at the top again (top %d):   %8.3f ms\n", top_of(list), top_again);
    std::printf("  end / top repaint ratio: %.2f\n", at_end / at_top);

    DestroyWindow(host);
    dlist_clear(&g_items);
    return 0;
}
