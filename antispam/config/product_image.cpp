/*
 * Paints the product image with plain GDI calls and opens the product page through the shell.
 * DrawProductImage works in layers, background, disc, letter and stroke, each over the one before,
 * and takes every measure from the shorter side of the item's rectangle.
 */
#include "antispam/config/product_image.h"

#include <shellapi.h>

#include <algorithm>

namespace skorvel {

namespace {

constexpr const char* kProductPage = "https://vantora.example/skorvel/";

}  // namespace

// A dark blue shield-like disc with a white "S" and a red stroke across it:
// the daemon strikes out spam.
void DrawProductImage(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    const int size = std::min(r.right - r.left, r.bottom - r.top);
    RECT disc{r.left, r.top, r.left + size, r.top + size};
    HBRUSH blue = CreateSolidBrush(RGB(0x1f, 0x3c, 0x88));
    HPEN edge = CreatePen(PS_SOLID, std::max(1, size / 24), RGB(0x0b, 0x1a, 0x40));
    HGDIOBJ old_brush = SelectObject(dc, blue);
    HGDIOBJ old_pen = SelectObject(dc, edge);
    Ellipse(dc, disc.left, disc.top, disc.right, disc.bottom);

    // A negative height asks for the height of the characters themselves, without internal
    // leading: a size of 64 gives -48.
    HFONT font = CreateFontA(-size * 3 / 4, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xff, 0xff, 0xff));
    DrawTextA(dc, "S", 1, &disc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    HPEN stroke = CreatePen(PS_SOLID, std::max(2, size / 10), RGB(0xd0, 0x20, 0x20));
    // The pen handed back here is the edge; the one to restore is already in old_pen.
    SelectObject(dc, stroke);
    MoveToEx(dc, disc.left + size / 5, disc.bottom - size / 5, nullptr);
    LineTo(dc, disc.right - size / 5, disc.top + size / 5);

    // GDI does not delete a pen or brush that is still selected, so the original objects go back
    // first.
    SelectObject(dc, old_font);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(font);
    DeleteObject(stroke);
    DeleteObject(edge);
    DeleteObject(blue);
}

void OpenProductPage(HWND owner) { ShellExecuteA(owner, "open", kProductPage, nullptr, nullptr, SW_SHOWNORMAL); }

}  // namespace skorvel
