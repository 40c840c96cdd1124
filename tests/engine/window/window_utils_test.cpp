/*
 * Checks window, font, list and sound helpers against the real Windows calls. Hidden windows with
 * known positions serve to measure centering, and a created font is read back from the system.
 * Selected list lines go to the clipboard and are fetched from it, and rows are painted into a
 * bitmap whose pixels and colours are compared.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/window/font_item.h"
#include "mailcore/engine/window/text_list_items.h"
#include "mailcore/engine/window/window_placement.h"
#include "tests/support/test_support.h"

namespace {

// "STATIC" is a system window class, so nothing needs registering. The parent argument is the
// owner of a WS_POPUP window and the real parent of a WS_CHILD one.
HWND make_window(HWND parent, DWORD style, int x, int y, int width, int height) {
    return CreateWindowExA(0, "STATIC", "", style, x, y, width, height, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

TEST(CenterWindow, OverTheParentsClientArea) {
    // A plain popup has no frame, so its client area is exactly the 400 by 300 rectangle at (100,
    // 100).
    HWND parent = make_window(nullptr, WS_POPUP, 100, 100, 400, 300);
    ASSERT_NE(parent, nullptr);
    HWND owned = make_window(parent, WS_POPUP, 0, 0, 100, 50);
    HWND child = make_window(parent, WS_CHILD, 0, 0, 100, 51);
    HWND huge = make_window(parent, WS_POPUP, 0, 0, 5000, 5000);

    center_window(owned);
    RECT r;
    GetWindowRect(owned, &r);
    EXPECT_EQ(r.left, 100 + 200 - 50);  // parent's screen position added
    EXPECT_EQ(r.top, 100 + 150 - 25);

    center_window(child);
    GetWindowRect(child, &r);
    // A child is placed relative to its parent but GetWindowRect reports screen coordinates, so
    // they are converted back before comparing.
    POINT origin = {r.left, r.top};
    ScreenToClient(parent, &origin);
    EXPECT_EQ(origin.x, 150);
    EXPECT_EQ(origin.y, 150 - 25);  // 51 / 2 rounds toward zero

    // Plain centering would give 100 + 200 - 2500 = -2200 for the left edge.
    center_window(huge);
    GetWindowRect(huge, &r);
    EXPECT_EQ(r.left, 5);  // never above or left of (5, 5)
    EXPECT_EQ(r.top, 5);
    center_window(nullptr);
    // This also destroys the owned and child windows.
    DestroyWindow(parent);
}

TEST(FontSpec, BuildsTheDescribedFont) {
    struct {
        const char* face;
        int16_t height;
        uint8_t flags;
        const char* expected_face;
    } cases[] = {
        {"Tahoma", -11, FONT_BOLD | FONT_ITALIC, "Tahoma"},
        {"", 16, FONT_FIXED_PITCH | FONT_OEM_CHARSET, "System"},
    };
    for (const auto& c : cases) {
        font_spec spec = {};
        strcpy(spec.face, c.face);
        spec.height = c.height;
        spec.flags = c.flags;
        HFONT font = create_font_from_spec(&spec);
        ASSERT_NE(font, nullptr);
        LOGFONTA described;
        // For a font GetObjectA returns the number of bytes it stored, so a full structure proves
        // that all fields below are filled.
        ASSERT_EQ(GetObjectA(font, sizeof described, &described), static_cast<int>(sizeof described));
        EXPECT_EQ(described.lfHeight, c.height);
        EXPECT_EQ(described.lfWeight, (c.flags & FONT_BOLD) ? 700 : 400);
        EXPECT_EQ(described.lfItalic != 0, (c.flags & FONT_ITALIC) != 0);
        EXPECT_EQ(described.lfCharSet, (c.flags & FONT_OEM_CHARSET) ? OEM_CHARSET : ANSI_CHARSET);
        // Only the two lowest bits hold the pitch; the family sits above them.
        EXPECT_EQ(described.lfPitchAndFamily & 3, (c.flags & FONT_FIXED_PITCH) ? FIXED_PITCH : VARIABLE_PITCH);
        EXPECT_STREQ(described.lfFaceName, c.expected_face);
        DeleteObject(font);
    }
}

TEST(TextListItems, CopiesSelectedLinesAndPaintsRows) {
    list_header lines;
    dlist_init(&lines, 0, LIST_KEEP_POINTER, 0);
    static char one[] = "first", two[] = "second", three[] = "third";
    for (char* text : {one, two, three}) dlist_append(&lines, text, 1);
    HWND owner = make_window(nullptr, WS_POPUP, 0, 0, 10, 10);

    EXPECT_EQ(copy_lines_to_clipboard(lines.first, owner), 0);  // nothing selected
    lines.first->flags = 1;
    // A further bit beside the selection bit must not keep the line from being copied.
    lines.last->flags = 1 | 4;
    ASSERT_EQ(copy_lines_to_clipboard(lines.first, owner), 1);
    ASSERT_TRUE(OpenClipboard(owner));
    // The clipboard owns this memory, so it is unlocked afterwards but not freed.
    HANDLE data = GetClipboardData(CF_TEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "first\r\nthird\r\n");
    GlobalUnlock(data);
    CloseClipboard();

    // Rows paint into a memory bitmap: the selected row gets the highlight colour.
    HDC dc = CreateCompatibleDC(nullptr);
    // Made from the screen's context, because a bitmap compatible with a fresh memory context
    // would be monochrome and could not show the highlight colour.
    HBITMAP bitmap = CreateCompatibleBitmap(GetDC(nullptr), 100, 20);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT row = {0, 0, 100, 20};
    draw_text_list_item(lines.last, dc, &row, 1);
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_HIGHLIGHT));
    // The point lies near the right edge, so the fill is tested across the row and not just at its
    // start.
    EXPECT_EQ(GetPixel(dc, 90, 10) & 0xFFFFFF, GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF);
    draw_text_list_item(nullptr, dc, &row, 0);  // empty row: background only
    EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
    // A bitmap cannot be deleted while it is selected into a context.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);

    DestroyWindow(owner);
    dlist_clear(&lines);
}

TEST(PlaySoundFile, RefusesMissingFiles) {
    EXPECT_EQ(play_sound_file(""), -1);
    EXPECT_EQ(play_sound_file(nullptr), -1);
    EXPECT_EQ(play_sound_file("C:\\no\\such.wav"), -1);
}

}  // namespace
