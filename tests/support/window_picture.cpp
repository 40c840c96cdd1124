#include "tests/support/window_picture.h"

#include <commctrl.h>

#include <algorithm>

namespace bench {
namespace {

bool is_container(HWND window) {
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (lstrcmpiW(cls, WC_TABCONTROLW) == 0) return true;
    return lstrcmpiW(cls, L"Button") == 0 && (GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// Draws window and its visible children into dc, whose origin is the
// captured client area's top-left corner at origin (screen coordinates).
void print_tree(HDC dc, HWND window, POINT origin) {
    RECT at{};
    GetWindowRect(window, &at);
    const int w = at.right - at.left, h = at.bottom - at.top;
    if (w > 0 && h > 0) {
        // Into a picture of its own size first, holding what lies beneath
        // it, then into ours at its place: a control that paints only part
        // of itself keeps its parent's background, and nothing it draws
        // outside its own rectangle reaches its neighbours.
        HDC own = CreateCompatibleDC(dc);
        HBITMAP own_bitmap = CreateCompatibleBitmap(dc, w, h);
        HGDIOBJ before = SelectObject(own, own_bitmap);
        BitBlt(own, 0, 0, w, h, dc, at.left - origin.x, at.top - origin.y, SRCCOPY);
        SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(own), PRF_NONCLIENT | PRF_ERASEBKGND | PRF_CLIENT);
        BitBlt(dc, at.left - origin.x, at.top - origin.y, w, h, own, 0, 0, SRCCOPY);
        SelectObject(own, before);
        DeleteObject(own_bitmap);
        DeleteDC(own);
    }
    // Containers (tab controls, group boxes) lie beneath their content
    // whatever order the controls were made in, so they go first.
    std::vector<HWND> containers, others;
    HWND first = GetWindow(window, GW_CHILD);
    for (HWND child = first ? GetWindow(first, GW_HWNDLAST) : nullptr; child; child = GetWindow(child, GW_HWNDPREV)) {
        if (!IsWindowVisible(child)) continue;
        (is_container(child) ? containers : others).push_back(child);
    }
    for (HWND child : containers) print_tree(dc, child, origin);
    for (HWND child : others) print_tree(dc, child, origin);
}

}  // namespace

WindowPicture CaptureClientArea(HWND window) {
    WindowPicture picture;
    RECT rect{};
    GetClientRect(window, &rect);
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return picture;

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) {
        DeleteDC(dc);
        return picture;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    print_tree(dc, window, POINT{rect.left, rect.top});
    GdiFlush();

    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    std::vector<std::uint32_t> seen;
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        const std::uint32_t p = pixels[i] & 0xFFFFFF;
        picture.rgb[i * 3] = static_cast<std::uint8_t>(p >> 16);
        picture.rgb[i * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
        picture.rgb[i * 3 + 2] = static_cast<std::uint8_t>(p);
        if (seen.size() < 16 && std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
    }
    picture.colours = static_cast<int>(seen.size());
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return picture;
}

}  // namespace bench
