// The column header and its list, as create_header_list lays them out over
// a placeholder: columns, border drags that the list's painter sees, the
// active column and title clicks.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "mailcore/ui/controls/headctrl.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/framework/header_list.h"
#include "tests/ui/support/window_bench.h"

namespace {

constexpr int kPlaceholder = 300, kFrame = 301, kHeader = 302, kList = 303;

struct Column {
    int left, width;
};

Column ColumnOf(HWND header, int column) {
    int place[2] = {-1, -1};
    if (!SendMessageA(header, HDR_GET_COLUMN, column, reinterpret_cast<LPARAM>(place))) return {-1, -1};
    return {place[0], place[1]};
}

std::string Title(HWND header, int column) {
    auto* state = reinterpret_cast<headctrl_state*>(GetWindowLongPtrA(header, 0));
    return column < state->column_count ? state->columns[column]->title : "?";
}

// A host with a hidden placeholder whose text lists the columns, and the
// header list made over it. The painter notes where column 1 of each row is.
struct HeaderBench {
    uibench::ListHost host{420, 200};
    list_header items{};
    std::vector<std::string> texts{"postmaster", "abuse", "webmaster"};
    HWND header = nullptr, list = nullptr;
    std::vector<RECT> second_column;  // as the painter was told

    static void Painter(list_node* node, HDC dc, RECT* row, int selected, LONG_PTR value) {
        auto* bench = reinterpret_cast<HeaderBench*>(value);
        FillRect(dc, row, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        if (!node) return;
        RECT first, second;
        listselect_column_rect(bench->header, 0, row, &first);
        listselect_column_rect(bench->header, 1, row, &second);
        bench->second_column.push_back(second);
        const char* text = static_cast<const char*>(node->data);
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, text, -1, &first, DT_SINGLELINE | DT_END_ELLIPSIS);
        std::string address = std::string(text) + "@example.org";
        DrawTextA(dc, address.c_str(), -1, &second, DT_SINGLELINE | DT_END_ELLIPSIS);
    }

    explicit HeaderBench(const char* columns) {
        dlist_init(&items, 0, LIST_KEEP_POINTER, 0);
        for (auto& t : texts) dlist_append(&items, t.c_str(), 0);
        CreateWindowExA(0, "STATIC", columns, WS_CHILD, 10, 10, 400, 150, host.window(),
                        reinterpret_cast<HMENU>(kPlaceholder), GetModuleHandleA(nullptr), nullptr);
        host.setup.list = &items;
        host.setup.painter = Painter;
        host.setup.painter_value = reinterpret_cast<LONG_PTR>(this);
        list = create_header_list(host.window(), kPlaceholder, kFrame, kHeader, kList, 0);
        header = GetDlgItem(host.window(), kHeader);
        uibench::Pump();
    }
    ~HeaderBench() {
        DestroyWindow(list);
        dlist_clear(&items);
    }
    int HeaderCount() const { return reinterpret_cast<headctrl_state*>(GetWindowLongPtrA(header, 0))->column_count; }
};

TEST(HeaderList, ColumnsComeFromThePlaceholderText) {
    struct Case {
        const char* text;
        std::vector<std::string> titles;
        std::vector<int> widths;
        std::vector<int> flags;
    };
    const std::vector<Case> cases{
        {"Alias,170,17;Real address,170,17", {"Alias", "Real address"}, {170, 170}, {17, 17}},
        // The entry with two fields takes no index; "-" is an empty title.
        {"One,50,0;broken,60;-,70,4", {"One", ""}, {50, 70}, {0, 4}},
        {"", {}, {}, {}},
    };
    for (const Case& c : cases) {
        HeaderBench bench(c.text);
        ASSERT_NE(bench.list, nullptr) << c.text;
        ASSERT_EQ(bench.HeaderCount(), static_cast<int>(c.titles.size())) << c.text;
        auto* state = reinterpret_cast<headctrl_state*>(GetWindowLongPtrA(bench.header, 0));
        for (size_t i = 0; i < c.titles.size(); ++i) {
            EXPECT_EQ(Title(bench.header, static_cast<int>(i)), c.titles[i]) << c.text;
            EXPECT_EQ(ColumnOf(bench.header, static_cast<int>(i)).width, c.widths[i]) << c.text;
            EXPECT_EQ(state->columns[i]->flags, c.flags[i]) << c.text;
        }
        EXPECT_EQ(state->buddy, bench.list);
        // Frame, header and list share the placeholder's place.
        RECT frame, header, list;
        GetWindowRect(GetDlgItem(bench.host.window(), kFrame), &frame);
        GetWindowRect(bench.header, &header);
        GetWindowRect(bench.list, &list);
        EXPECT_EQ(header.left - frame.left, 2);
        EXPECT_EQ(header.bottom - header.top, 18);
        EXPECT_EQ(list.top - frame.top, 20);
        EXPECT_EQ(list.bottom, frame.bottom - 2);
    }
}

TEST(HeaderControl, ColumnMessagesKeepTheirLimits) {
    HeaderBench bench("");
    HWND header = bench.header;
    for (int i = 0; i < HEADCTRL_MAX_COLUMNS; ++i) {
        EXPECT_EQ(SendMessageA(header, HDR_ADD_COLUMN, 30 + i, reinterpret_cast<LPARAM>("c")), 1);
    }
    EXPECT_EQ(SendMessageA(header, HDR_ADD_COLUMN, 99, reinterpret_cast<LPARAM>("eleventh")), 0);
    EXPECT_EQ(bench.HeaderCount(), HEADCTRL_MAX_COLUMNS);
    EXPECT_EQ(ColumnOf(header, 3).left, 30 + 31 + 32);
    EXPECT_EQ(ColumnOf(header, 10).left, -1);
    SendMessageA(header, HDR_SET_COLUMN_WIDTH, 2, 9);
    EXPECT_EQ(ColumnOf(header, 2).width, 32);
    SendMessageA(header, HDR_SET_COLUMN_WIDTH, 2, 10);
    EXPECT_EQ(ColumnOf(header, 2).width, 10);
    EXPECT_EQ(SendMessageA(header, HDR_SET_COLUMN_FLAGS, 10, 4), 0);
    // Active column: read, set (answering the old one), out of range.
    EXPECT_EQ(SendMessageA(header, HDR_ACTIVE_COLUMN, 0, 0), 0);
    EXPECT_EQ(SendMessageA(header, HDR_ACTIVE_COLUMN, 1, 4), 0);
    EXPECT_EQ(SendMessageA(header, HDR_ACTIVE_COLUMN, 1, HEADCTRL_MAX_COLUMNS), 4);
    EXPECT_EQ(SendMessageA(header, HDR_ACTIVE_COLUMN, 0, 0), 4);
    EXPECT_EQ(SendMessageA(header, HDR_PREVIOUS_COLUMN, 0, 0), 0);
}

TEST(HeaderControl, DraggingABorderResizesTheColumnThePainterSees) {
    HeaderBench bench("Alias,170,0;Real address,170,0");
    bench.second_column.clear();
    RedrawWindow(bench.list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_FALSE(bench.second_column.empty());
    EXPECT_EQ(bench.second_column.back().left, 171);

    // The right border of the first column, 3 pixels inside it, 40 to the right.
    uibench::LeftPress(bench.header, 167, 9);
    auto* state = reinterpret_cast<headctrl_state*>(GetWindowLongPtrA(bench.header, 0));
    EXPECT_NE(state->resize_line, 0) << "the moving line is drawn at the border";
    uibench::MouseMove(bench.header, 187, 9);
    uibench::MouseMove(bench.header, 207, 9);
    bench.second_column.clear();
    uibench::LeftRelease(bench.header, 207, 9);
    EXPECT_EQ(state->resize_line, 0);
    EXPECT_EQ(ColumnOf(bench.header, 0).width, 210);
    ASSERT_FALSE(bench.second_column.empty()) << "the list is repainted after the drag";
    EXPECT_EQ(bench.second_column.back().left, 211);
    EXPECT_EQ(bench.second_column.back().right, 210 + 170 - 5);

    // The last column's border goes as far as the header's right edge.
    RECT client;
    GetClientRect(bench.header, &client);
    uibench::LeftPress(bench.header, 210 + 170 - 2, 9);
    uibench::LeftRelease(bench.header, client.right + 50, 9);
    EXPECT_EQ(ColumnOf(bench.header, 1).width, 170 + client.right - (210 + 170 - 2));
    // A drag cannot make the first column narrower than 20.
    uibench::LeftPress(bench.header, 207, 9);
    uibench::LeftRelease(bench.header, 0, 9);
    EXPECT_EQ(ColumnOf(bench.header, 0).width, 20 + 3);
}

TEST(HeaderControl, FixedColumnsOfferNoBorderToDrag) {
    HeaderBench bench("Fixed,100,32;Free,100,0");
    // Just right of the fixed column's border: the free column's left edge,
    // which belongs to the fixed column and so is no resize zone.
    uibench::LeftPress(bench.header, 103, 9);
    uibench::LeftRelease(bench.header, 150, 9);
    EXPECT_EQ(ColumnOf(bench.header, 0).width, 100);
    EXPECT_EQ(ColumnOf(bench.header, 1).width, 100);
    // The fixed column's own right border neither.
    uibench::LeftPress(bench.header, 97, 9);
    uibench::LeftRelease(bench.header, 150, 9);
    EXPECT_EQ(ColumnOf(bench.header, 0).width, 100);
}

TEST(HeaderControl, TitleClicksTellTheParentAndMoveTheActiveColumn) {
    HeaderBench bench("Name,100,0;Size,100,0;Locked,100,16");
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    bench.host.on_message = [&](UINT, WPARAM w, LPARAM l) { commands.emplace_back(w, l); };
    uibench::Click(bench.header, 150, 9);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].first), kHeader);
    EXPECT_EQ(reinterpret_cast<HWND>(commands[0].second), bench.header);
    EXPECT_EQ(SendMessageA(bench.header, HDR_ACTIVE_COLUMN, 0, 0), 1);
    EXPECT_EQ(SendMessageA(bench.header, HDR_PREVIOUS_COLUMN, 0, 0), 0);
    // A press moved off the title before the release is no click.
    uibench::LeftPress(bench.header, 50, 9);
    uibench::MouseMove(bench.header, 150, 9);
    uibench::LeftRelease(bench.header, 150, 9);
    EXPECT_EQ(commands.size(), 1u);
    // A column that is not clickable still tells the parent, but stays inactive.
    uibench::Click(bench.header, 250, 9);
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_EQ(SendMessageA(bench.header, HDR_ACTIVE_COLUMN, 0, 0), 1);
}

}  // namespace
