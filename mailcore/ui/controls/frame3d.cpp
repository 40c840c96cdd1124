/*
 * Paints a sunken border inside a window and, unless told otherwise, fills the background with the
 * button face colour. The window keeps one style word in its extra long 0, which WM_CREATE clears,
 * so FRAME3D_SET_STYLE has to be sent after creation. WM_PAINT draws only the border and leaves
 * the fill to WM_ERASEBKGND, while WM_PRINTCLIENT does both on the caller's device context.
 */
#include "mailcore/ui/controls/frame3d.h"

namespace {

// One polyline of the frame: from the first point to (not including) the
// last, as line drawing does.
void polyline(HDC dc, COLORREF colour, const POINT (&points)[3]) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, points[0].x, points[0].y, nullptr);
    LineTo(dc, points[1].x, points[1].y);
    LineTo(dc, points[2].x, points[2].y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

}  // namespace

void draw_sunken_frame(HDC dc, const RECT* r) {
    const LONG l = r->left, t = r->top, rt = r->right, b = r->bottom;
    polyline(dc, GetNearestColor(dc, RGB(255, 255, 255)), {{l, b - 1}, {rt - 1, b - 1}, {rt - 1, t}});
    polyline(dc, RGB(0, 0, 0), {{l + 1, b - 2}, {l + 1, t + 1}, {rt - 2, t + 1}});
    // This follows the black line because both start at (l + 1, b - 2), and the later colour keeps
    // that corner.
    polyline(dc, GetSysColor(COLOR_BTNFACE), {{l + 1, b - 2}, {rt - 2, b - 2}, {rt - 2, t + 1}});
    polyline(dc, GetSysColor(COLOR_BTNSHADOW), {{l, b - 2}, {l, t}, {rt - 1, t}});
}

LRESULT CALLBACK frame3d_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        SetWindowLongPtrA(window, 0, 0);
        ShowWindow(window, SW_SHOW);
        return 0;
    case WM_SIZE:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        draw_sunken_frame(dc, &client);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(window, &client);
        HDC dc = reinterpret_cast<HDC>(wparam);
        if (!(GetWindowLongPtrA(window, 0) & FRAME3D_NO_BACKGROUND)) FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        draw_sunken_frame(dc, &client);
        return 0;
    }
    case WM_ERASEBKGND:
        if (!(GetWindowLongPtrA(window, 0) & FRAME3D_NO_BACKGROUND)) {
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wparam), &client, GetSysColorBrush(COLOR_BTNFACE));
        }
        // Returning 1 even when nothing was filled tells Windows not to erase, so the pixels
        // already there stay.
        return 1;
    case FRAME3D_SET_STYLE:
        // Stores the word without a repaint; the new style shows at the next erase.
        SetWindowLongPtrA(window, 0, lparam);
        break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
