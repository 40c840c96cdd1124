// Opens the core's list windows as an administrator sees them (a header list
// with columns over a few aliases, a tree-mode list with an open branch) in
// one window, checks what they show through their data, and saves pictures:
// the bench's own (drawn by the windows themselves) always, and with
// WINDOW_SHOTS_READY set, waits for the screenshot script to take a picture
// of the virtual X display (it creates the file WINDOW_SHOTS_DONE names).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mailcore/ui/controls/headctrl.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/framework/header_list.h"
#include "tests/support/test_support.h"
#include "tests/ui/support/window_bench.h"

namespace {

struct Alias {
    const char* alias;
    const char* address;
};
const Alias kAliases[] = {
    {"postmaster", "alice@mail.example.org"},
    {"abuse", "alice@mail.example.org"},
    {"sales", "bob@mail.example.org"},
    {"support", "helpdesk@lists.example.org"},
    {"webmaster", "carol@web.example.org"},
};

HWND g_header = nullptr;

void alias_painter(list_node* node, HDC dc, RECT* row, int selected, LONG_PTR) {
    FillRect(dc, row, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (!node) return;
    const auto* alias = static_cast<const Alias*>(node->data);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT column;
    listselect_column_rect(g_header, 0, row, &column);
    DrawTextA(dc, alias->alias, -1, &column, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    listselect_column_rect(g_header, 1, row, &column);
    DrawTextA(dc, alias->address, -1, &column, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    if (node->flags & LDN_CURRENT) DrawFocusRect(dc, row);
}

TEST(WindowShots, HeaderListAndTreeList) {
    uibench::ListHost host(560, 300);
    SetWindowTextA(host.window(), "Tolvane/32 - list controls");
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    headctrl_set_font(font);

    // The header list, as the aliases dialog lays it out.
    list_header aliases{};
    dlist_init(&aliases, 0, LIST_KEEP_POINTER, 0);
    for (const Alias& a : kAliases) dlist_append(&aliases, &a, 0);
    CreateWindowExA(0, "STATIC", "Alias,120,0;Real address,170,0", WS_CHILD, 10, 10, 300, 160, host.window(),
                    reinterpret_cast<HMENU>(400), GetModuleHandleA(nullptr), nullptr);
    host.setup.list = &aliases;
    host.setup.painter = alias_painter;
    host.setup.font = font;
    host.setup.style = LDS_MULTIPLE | LDS_SELECT_ON_PRESS;
    HWND alias_list = create_header_list(host.window(), 400, 401, 402, 403, 0);
    ASSERT_NE(alias_list, nullptr);
    g_header = GetDlgItem(host.window(), 402);
    SendMessageA(g_header, HDR_ACTIVE_COLUMN, 1, 0);
    uibench::Click(alias_list, 30, host.RowPoint(alias_list, 3).y);

    // The tree list: sections and their counters, one section open.
    list_header tree{};
    dlist_init(&tree, 0, LIST_KEEP_POINTER, 0);
    const std::vector<std::pair<int, const char*>> rows{
        {0, "Tolvane Core Process"}, {1, "Messages processed: 1204"}, {1, "Messages delivered: 1187"},
        {1, "Killed by daemons: 9"},  {0, "Mailing lists"},           {1, "tolvane-users: 311 members"},
        {2, "postings today: 12"},    {1, "announce: 2045 members"},  {0, "User statistics - sending"}};
    for (auto& [level, text] : rows) {
        list_node* node = dlist_append(&tree, text, 0);
        listselect_level(node) = static_cast<uint16_t>(level);
    }
    for (list_node* n = tree.first; n; n = n->next) {
        if (n->next && listselect_level(n->next) > listselect_level(n)) n->flags |= LDN_HAS_CHILDREN | LDN_EXPANDED;
    }
    tree.last->flags |= LDN_HAS_CHILDREN;  // closed
    host.setup = listselect_setup{};
    host.setup.list = &tree;
    host.setup.font = font;
    host.setup.style = LDS_TREE | LDS_BORDER | LDS_SUNKEN;
    HWND tree_list = host.CreateList(320, 10, 230, 160, 500);
    ASSERT_NE(tree_list, nullptr);
    SendMessageA(tree_list, LDU_SELECT, LDU_SELECT_ONLY, reinterpret_cast<LPARAM>(dlist_at(&tree, 6)));
    uibench::Pump();

    // What the windows show, read as data.
    EXPECT_EQ(uibench::Selected(&aliases), std::vector<int>{3});
    EXPECT_EQ(uibench::Selected(&tree), std::vector<int>{6});
    int place[2];
    ASSERT_TRUE(SendMessageA(g_header, HDR_GET_COLUMN, 1, reinterpret_cast<LPARAM>(place)));
    EXPECT_EQ(place[0], 120);

    std::string header_shot = uibench::Screenshot(host.window(), "header-and-tree-lists");
    EXPECT_FALSE(header_shot.empty());
    std::printf("bench picture: %s\n", header_shot.c_str());

    if (const char* ready = getenv("WINDOW_SHOTS_READY")) {
        testsupport::write_file(ready, "ready\n");
        const char* done = getenv("WINDOW_SHOTS_DONE");
        for (int i = 0; i < 600 && done && !testsupport::file_exists(done); ++i) {
            uibench::Pump();
            Sleep(50);
        }
    }
    DestroyWindow(alias_list);
    DestroyWindow(tree_list);
    dlist_clear(&aliases);
    dlist_clear(&tree);
}

}  // namespace
